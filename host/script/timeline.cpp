// The timeline's record: one track per vessel, one series per animation and status, sampled
// each frame from the host and the state snapshot, named from the lane tables, thinned as a
// long run grows.
#include "timeline.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "fleet/driver.h"
#include "lanes.h"

namespace fleet::script {

// Builds the run's series: a sampled call walks the vessels and hands each value to add(), which
// looks up its series here and extends that series' current run. Samples are numbered by samples_,
// and a series compares that number with its own last_sample to tell a continuation from a gap.
// When the count reaches kMaxSamples, thin() halves the points, the numbering and the sampling
// rate together, so these must change in step. The reference returned here points into a vector
// and holds only until another series or track is added.
Series& Timeline::series(const std::string& vessel, const std::string& classname, bool status,
                         const std::string& label) {
    auto at = track_index_.find(vessel);
    if (at == track_index_.end()) {
        at = track_index_.emplace(vessel, tracks_.size()).first;
        tracks_.push_back(Track{vessel, classname, {}, {}});
    }
    auto tr = tracks_.begin() + static_cast<std::ptrdiff_t>(at->second);
    std::vector<Series>& list = status ? tr->statuses : tr->anims;
    auto s = std::find_if(list.begin(), list.end(), [&](const Series& x) { return x.label == label; });
    if (s != list.end()) return *s;
    list.push_back(Series{});
    list.back().label = label;
    list.back().name = label;
    list.back().step = status;
    return list.back();
}

void Timeline::add(const std::string& vessel, const std::string& classname, bool status, const std::string& label,
                   double t, double v, long sample_index, const std::string& name,
                   const std::vector<std::pair<long, std::string>>* meanings) {
    // A dropped value also leaves last_sample behind, so the next finite one starts a new run.
    if (!std::isfinite(v) || !std::isfinite(t)) return;
    Series& s = series(vessel, classname, status, label);
    if (s.runs.empty()) {
        if (!name.empty()) s.name = name;
        if (meanings) s.meanings = *meanings;
    }
    // With last_sample 7, index 8 extends the run and index 10 opens a new one.
    if (s.runs.empty() || s.last_sample != sample_index - 1) s.runs.emplace_back();
    // Kept as floats: a value past their range is kept as the largest one, never infinite.
    auto to_float = [](double x) {
        return static_cast<float>(std::clamp(x, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
    };
    s.runs.back().t.push_back(to_float(t));
    s.runs.back().v.push_back(to_float(v));
    s.last_sample = sample_index;
    // The first value sets both ends; otherwise the initial 0 would count as a sampled time.
    if (!any_) {
        t0_ = t1_ = t;
        any_ = true;
    }
    t0_ = std::min(t0_, t);
    t1_ = std::max(t1_, t);
}

void Timeline::thin() {
    for (Track& tr : tracks_) {
        for (std::vector<Series>* list : {&tr.anims, &tr.statuses}) {
            for (Series& s : *list) {
                for (Series::Run& r : s.runs) {
                    size_t k = 0;
                    // Keeps the even positions in place, so five points become three and a run of
                    // one point survives.
                    for (size_t i = 0; i < r.t.size(); i += 2, ++k) {
                        r.t[k] = r.t[i];
                        r.v[k] = r.v[i];
                    }
                    r.t.resize(k);
                    r.v.resize(k);
                }
                s.last_sample /= 2;
            }
        }
    }
    // At 20000 samples the next index becomes 10000, and a last_sample of 19999 has become 9999,
    // so a current run continues unbroken.
    samples_ /= 2;
    stride_ *= 2;
}

void Timeline::sample(double simt, bool with_status) {
    if (!due()) {
        // The skipped call must still be counted, or due() would stay false for good. Returning
        // here also saves taking a snapshot that nobody would use.
        ++calls_;
        return;
    }
    if (with_status) {
        const StateSnapshot snap = state_snapshot();
        sample(simt, &snap);
    } else {
        sample(simt, nullptr);
    }
}

void Timeline::sample(double simt, const StateSnapshot* states) {
    if (calls_++ % stride_ != 0) return;
    if (samples_ >= kMaxSamples) thin();
    for (Vessel* v : fleet::vessels()) {
        if (!v) continue;
        const LaneTable& lanes = lanes_of(*v);
        for (size_t i = 0; i < v->animations.size(); ++i) {
            // Deleted animations are passed over but keep their index, so the labels of the others
            // do not shift.
            if (v->animations[i].deleted) continue;
            const int id = static_cast<int>(i);
            add(v->name, v->classname, false, "anim " + std::to_string(i), simt, v->animations[i].state, samples_,
                lanes.anim_name(id));
        }
        if (!states) continue;
        const std::vector<StateValue>* values = states->of(v->name);
        if (!values) continue;
        for (const StateValue& sv : *values) {
            if (!sv.integer) continue;
            const LaneField* f = lanes.field(sv.tag, sv.k);
            if (f && f->hidden) continue;
            add(v->name, v->classname, true, sv.tag + "." + std::to_string(sv.k), simt, sv.value, samples_,
                f ? f->name : "", f ? &f->meanings : nullptr);
        }
    }
    // Advanced once after all vessels, so every value of one call shares an index.
    ++samples_;
}

}  // namespace fleet::script
