// The driver API: the HUD drawn through a recording sketchpad, annotations, input boxes, camera.
#include "fleet/driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "world/fonts.h"
#include "world/text.h"
#include "world/vessels.h"
#include "world/world.h"

namespace fleet {

using namespace detail;

namespace {

constexpr DWORD kWhite = 0x00FFFFFF;

// HUD items off the picture reported, at most, until the next reset.
constexpr std::size_t kMaxHudWarnings = 100;

HudFont HudOwnFont(int H) {
    HudFont f;
    f.height = DefaultFontHeight(H);
    f.face = "Fixed";
    return f;
}
constexpr DWORD kBlack = 0x00000000;
// A text's baseline lies this fraction of its font's height below the top of its line.
constexpr double kBaseline = 0.8;

// Records everything a vessel draws on the HUD, with the state it is drawn in: text colour
// white, background black and transparent, the HUD's own fixed font, a solid white pen one pixel
// wide, no brush, text at its top left corner, origin (0, 0). Text is also kept in the text list.
class RecordingSketchpad : public oapi::Sketchpad {
public:
    RecordingSketchpad(int W, int H, const Vessel* v)
        : oapi::Sketchpad(nullptr), W_(W), H_(H), vessel_(v), own_font_(HudOwnFont(H)), own_pen_(1, 1, kWhite) {
        font_ = own_font_.font;
    }

    // The sketchpad's own font and pen are tools too: SetFont and SetPen hand them back as the
    // previous ones, and take them again, so a module's "set mine, then put back the old one"
    // restores them. A null font changes nothing; a null pen draws no outlines.
    oapi::Font* SetFont(oapi::Font* font) const override {
        oapi::Font* old = font_set_;
        HostFont* f = font == &own_font_ ? &own_font_ : LiveFont(font);
        if (f) {
            font_ = f->font;
            font_set_ = font;
        }
        return old;
    }
    oapi::Pen* SetPen(oapi::Pen* pen) const override {
        oapi::Pen* old = pen_set_;
        if (HostPen* p = pen == &own_pen_ ? &own_pen_ : LivePen(pen)) {
            pen_style_ = p->style;
            pen_width_ = p->width;
            pen_colour_ = p->colour;
            pen_set_ = pen;
        } else if (!pen) {
            pen_style_ = 0;   // no pen: outlines are not drawn
            pen_set_ = nullptr;
        }
        return old;
    }
    oapi::Brush* SetBrush(oapi::Brush* brush) const override {
        oapi::Brush* old = brush_set_;
        if (HostBrush* b = LiveBrush(brush)) {
            filled_ = true;
            brush_colour_ = b->colour;
            brush_set_ = brush;
        } else if (!brush) {
            filled_ = false;
            brush_set_ = nullptr;
        }
        return old;
    }
    void SetTextAlign(TAlign_horizontal tah, TAlign_vertical tav) override {
        halign_ = tah;
        valign_ = tav;
    }
    DWORD SetTextColor(DWORD col) override { return Swap(colour_, col); }
    DWORD SetBackgroundColor(DWORD col) override { return Swap(background_, col); }
    void SetBackgroundMode(BkgMode mode) override { opaque_ = mode == BK_OPAQUE; }
    DWORD GetCharSize() override {
        return static_cast<DWORD>(font_.height & 0xFFFF) | (static_cast<DWORD>(MeanCharWidth(font_) & 0xFFFF) << 16);
    }
    DWORD GetTextWidth(const char* str, int len) override {
        if (!str) return 0;
        return static_cast<DWORD>(TextWidth(font_, str, len > 0 ? static_cast<std::size_t>(len) : std::strlen(str)));
    }
    void SetOrigin(int x, int y) override {
        ox_ = x;
        oy_ = y;
    }
    void GetOrigin(int* x, int* y) const override {
        if (x) *x = ox_;
        if (y) *y = oy_;
    }

    bool Text(int x, int y, const char* str, int len) override {
        if (!str || len < 0) return false;
        // At most len bytes, and never past the end of the string.
        std::string text(str, strnlen(str, static_cast<std::size_t>(len)));
        HudItem& it = Add(HudItem::kText, {{x, y}});
        it.width = TextWidth(font_, text.data(), text.size());
        it.text = text;
        W().hud.push_back({colour_, x + ox_, y + oy_, std::move(text)});
        Check(it);
        return true;
    }
    bool TextBox(int x1, int y1, int x2, int y2, const char* str, int len) override {
        if (!str || len < 0) return false;
        HudItem& it = Add(HudItem::kTextBox, {{x1, y1}, {x2, y2}});
        it.text.assign(str, strnlen(str, static_cast<std::size_t>(len)));
        it.width = std::abs(x2 - x1);
        Check(it);
        return true;
    }
    void Pixel(int x, int y, DWORD col) override {
        HudItem& it = Add(HudItem::kPixel, {{x, y}});
        it.text_colour = col;
        Check(it);
    }
    void MoveTo(int x, int y) override {
        px_ = x;
        py_ = y;
    }
    void LineTo(int x, int y) override {
        Line(px_, py_, x, y);
        px_ = x;
        py_ = y;
    }
    void Line(int x0, int y0, int x1, int y1) override { Check(Add(HudItem::kLine, {{x0, y0}, {x1, y1}})); }
    void Rectangle(int x0, int y0, int x1, int y1) override {
        Check(Add(HudItem::kRectangle, {{x0, y0}, {x1, y1}}));
    }
    void Ellipse(int x0, int y0, int x1, int y1) override { Check(Add(HudItem::kEllipse, {{x0, y0}, {x1, y1}})); }
    void Polygon(const IVECTOR2* pt, int npt) override { Poly(HudItem::kPolygon, pt, npt); }
    void Polyline(const IVECTOR2* pt, int npt) override { Poly(HudItem::kPolyline, pt, npt); }
    void PolyPolygon(const IVECTOR2* pt, const int* npt, const int nline) override {
        Polys(HudItem::kPolygon, pt, npt, nline);
    }
    void PolyPolyline(const IVECTOR2* pt, const int* npt, const int nline) override {
        Polys(HudItem::kPolyline, pt, npt, nline);
    }
    HDC GetDC() override { return nullptr; }   // a recording has no device context to draw on

private:
    static DWORD Swap(DWORD& slot, DWORD col) {
        const DWORD old = slot;
        slot = col;
        return old;
    }

    // A new item in the current state, its points moved by the origin.
    HudItem& Add(HudItem::Kind kind, std::vector<std::array<int, 2>> points) {
        HudItem it;
        it.kind = kind;
        for (auto& p : points) p = {p[0] + ox_, p[1] + oy_};
        it.points = std::move(points);
        it.text_colour = colour_;
        it.background = background_;
        it.opaque = opaque_;
        it.halign = halign_;
        it.valign = valign_;
        it.font = font_;
        it.pen_style = pen_style_;
        it.pen_width = pen_width_;
        it.pen_colour = pen_colour_;
        it.filled = filled_;
        it.brush_colour = brush_colour_;
        W().hud_items.push_back(std::move(it));
        return W().hud_items.back();
    }

    void Poly(HudItem::Kind kind, const IVECTOR2* pt, int npt) {
        if (!pt || npt < 2) return;
        std::vector<std::array<int, 2>> points;
        for (int i = 0; i < npt; ++i) points.push_back({static_cast<int>(pt[i].x), static_cast<int>(pt[i].y)});
        Check(Add(kind, std::move(points)));
    }
    void Polys(HudItem::Kind kind, const IVECTOR2* pt, const int* npt, int nline) {
        if (!pt || !npt) return;
        for (int i = 0; i < nline; ++i) {
            if (npt[i] < 0) return;
            Poly(kind, pt, npt[i]);
            pt += npt[i];
        }
    }

    // An item with nothing of it on the picture is a warning, once per vessel, kind and place.
    void Check(const HudItem& it) {
        double x0 = it.points[0][0], y0 = it.points[0][1], x1 = x0, y1 = y0;
        for (const auto& p : it.points) {
            x0 = std::min<double>(x0, p[0]);
            y0 = std::min<double>(y0, p[1]);
            x1 = std::max<double>(x1, p[0]);
            y1 = std::max<double>(y1, p[1]);
        }
        if (it.kind == HudItem::kText) {
            const double w = it.width, h = it.font.height;
            x0 -= it.halign == CENTER ? w / 2 : it.halign == RIGHT ? w : 0;
            x1 = x0 + w;
            y0 -= it.valign == BASELINE ? kBaseline * h : it.valign == BOTTOM ? h : 0;
            y1 = y0 + h;
        }
        if (x1 >= 0 && y1 >= 0 && x0 < W_ && y0 < H_) return;
        static const char* const kKinds[] = {"text", "text box", "pixel", "line", "rectangle", "ellipse", "polygon", "polyline"};
        char where[96];
        std::snprintf(where, sizeof where, "%s at (%d, %d)", kKinds[it.kind], it.points[0][0], it.points[0][1]);
        const std::string key = (vessel_ ? vessel_->name : std::string()) + '\n' + where;
        auto& warned = W().hud_warned;
        if (warned.size() > kMaxHudWarnings || std::find(warned.begin(), warned.end(), key) != warned.end()) return;
        warned.push_back(key);
        if (warned.size() > kMaxHudWarnings) {
            Warn(vessel_ ? vessel_->name : "", 0, "more HUD items lie outside the HUD: no more are reported");
            return;
        }
        std::string text = std::string("HUD ") + where;
        if (!it.text.empty()) text += " \"" + Printable(it.text) + "\"";
        char size[64];
        std::snprintf(size, sizeof size, " lies outside the %dx%d HUD", W_, H_);
        Warn(vessel_ ? vessel_->name : "", 0, text + size);
    }

    const int W_, H_;
    const Vessel* vessel_;
    DWORD colour_ = kWhite, background_ = kBlack;
    bool opaque_ = false;
    int halign_ = LEFT, valign_ = TOP;
    int ox_ = 0, oy_ = 0, px_ = 0, py_ = 0;
    // The tools are set through const members, as the simulator declares them.
    mutable HudFont font_;
    mutable int pen_style_ = 1, pen_width_ = 1;
    mutable DWORD pen_colour_ = kWhite;
    mutable bool filled_ = false;
    mutable DWORD brush_colour_ = kBlack;
    mutable HostFont own_font_;
    mutable HostPen own_pen_;
    mutable oapi::Font* font_set_ = &own_font_;
    mutable oapi::Pen* pen_set_ = &own_pen_;
    mutable oapi::Brush* brush_set_ = nullptr;
};

}  // namespace

const std::vector<HudText>& draw_hud(int width, int height, int mode) {
    World& w = W();
    w.hud.clear();
    w.hud_items.clear();
    if (mode < 0) mode = w.hud_mode;
    VESSEL3* f = V3(w.focus);
    if (f && mode != HUD_NONE) {
        HUDPAINTSPEC hps{};
        hps.W = width;
        hps.H = height;
        hps.CX = width / 2;
        hps.CY = height / 2;
        hps.Scale = height / 40.0;
        hps.Markersize = height / 30;
        RecordingSketchpad skp(width, height, w.focus);
        f->clbkDrawHUD(mode, &hps, &skp);
        NoteDebugString();
    }
    return w.hud;
}

const std::vector<HudItem>& last_hud_items() { return W().hud_items; }
int hud_font_height(int H) { return DefaultFontHeight(H); }
int hud_text_width(const HudFont& font, const char* str, int len) {
    if (!str) return 0;
    return TextWidth(font, str, len > 0 ? static_cast<std::size_t>(len) : std::strlen(str));
}

int send_generic(OBJHANDLE vessel, int msgid, int prm, void* context) {
    VESSEL3* v3 = V3(AsVessel(vessel));
    return v3 ? v3->clbkGeneric(msgid, prm, context) : 0;
}

const std::vector<HudText>& last_hud() { return W().hud; }
int def_nav_display() { return W().nav_display; }
int def_rcs_display() { return W().rcs_display; }

std::vector<const Annotation*> annotations() {
    std::vector<const Annotation*> out;
    for (auto& n : W().notes) out.push_back(n.get());
    return out;
}

const InputBox& input_box() { return W().box; }

bool answer_input_box(const std::string& text) {
    World& w = W();
    if (!w.box.open || !w.box.callback) return false;
    InputBox box = w.box;
    const long serial = w.box_serial;
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    Log(Event::kBoxAnswered, box.title + ": " + text);
    bool close = box.callback(&w.box, buf.data(), box.usrdata);
    // The callback may have opened another box, even one just like it; only the one answered
    // is closed.
    if (close && w.box_serial == serial) w.box.open = false;
    return close;
}

void cancel_input_box() {
    World& w = W();
    if (w.box.open) Log(Event::kBoxCancelled, w.box.title);
    w.box.open = false;
}

void set_camera_mode(int mode) { W().camera_mode = mode; }
double camera_polar() { return W().camera_polar; }
double camera_azimuth() { return W().camera_azimuth; }
bool show_grapple_points() { return W().show_grapple; }

}  // namespace fleet
