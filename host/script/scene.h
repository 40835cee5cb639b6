// The scene picture: every vessel drawn where it is, as seen from one vessel (the one in focus
// when the recording began), in two views of that vessel's body frame: from above (x to the
// right, z up the page) and from its right side (z to the right, y up). Each vessel is drawn
// with its name and size, its path over the recording, attachment links from parent to child,
// and the reference vessel's attachment points (where they are at the latest sample).
#ifndef FLEET_SCRIPT_SCENE_H
#define FLEET_SCRIPT_SCENE_H

#include <string>
#include <unordered_map>
#include <vector>

#include "fleet/model.h"

namespace fleet::script {

class SceneRecord {
public:
    struct Entry {
        int vessel = 0;        // index into vessels()
        float x = 0, y = 0, z = 0;   // in the reference vessel's body frame, m
        int parent = -1;       // index of the vessel it is attached to, or -1
        float fx = 0, fy = 0, fz = 1;   // its own +z axis (forward) in the reference frame
    };
    struct Sample {
        double t = 0;
        std::vector<Entry> entries;
    };
    struct Known {
        std::string name, classname;
        double size = 1;
    };
    struct Point {
        std::string id;
        bool toparent = false;
        VECTOR3 pos{};
    };

    // Records every vessel now when `interval` seconds of simulation time have passed since the
    // last sample, or at once with `force` (the runner forces one at every event). A long run
    // is thinned: past kMaxSamples every other sample is dropped and the interval doubled.
    void sample(double simt, bool force = false);
    static constexpr size_t kMaxSamples = 4000;
    double interval = 0.1;

    const std::string& reference() const { return reference_; }
    bool reference_lost() const { return lost_; }
    const std::vector<Known>& vessels() const { return known_; }
    const std::vector<Sample>& samples() const { return samples_; }
    // The reference vessel's attachment points, where they were at the latest sample.
    const std::vector<Point>& points() const { return points_; }

private:
    int index_of(const Vessel& v);
    std::string reference_;
    bool have_frame_ = false, lost_ = false;
    MATRIX3 R_ = identity();
    VECTOR3 origin_{};
    std::vector<Known> known_;
    std::unordered_map<std::string, int> known_index_;   // name -> index into known_
    std::vector<Sample> samples_;
    std::vector<Point> points_;
    double last_ = 0;
};

// Where the picture put things, for readers that move its markers (the report) and for tests.
struct SceneLayout {
    int width = 0, height = 0;
    double scale = 1;   // pixels per metre
    struct View {
        std::string name;                 // "top", "side"
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // the view's pixel box
        double cx = 0, cy = 0;            // pixel of the view's centre
        double mx = 0, my = 0;            // the frame's coordinates at the centre (m)
        int h_axis = 0, v_axis = 2;       // which coordinate runs across and up the view
    };
    View views[2];
    std::vector<std::string> colours;     // one per vessel of the record
    // A point of the reference frame in a view's pixels.
    void pixel(int view, double x, double y, double z, double& px, double& py) const;
};

// The scene up to and including sample `upto` (all of it when negative): paths up to then,
// vessels and links where they were then.
std::string scene_svg(const SceneRecord& record, const std::string& title, long upto = -1,
                      SceneLayout* layout = nullptr);

}  // namespace fleet::script

#endif  // FLEET_SCRIPT_SCENE_H
