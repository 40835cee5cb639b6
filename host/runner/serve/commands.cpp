/*
 * Turns one viewer message into a checked Command. parse_command() parses the text, picks the kind
 * by "type" and reads that kind's fields, partly through text_field() and bool_field(), which
 * report a failure through refuse(). It fills a local Command and moves it to the caller only
 * after the checks have passed, so a refused message leaves *out as it was. Key names are looked
 * up in a table built from keys.inc, with 0 for a name that is not there.
 */
#include "commands.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace fleet::serve {

namespace {

using json = nlohmann::json;

struct KeyName {
    const char* name;
    DWORD code;
};
constexpr KeyName kKeys[] = {
#include "keys.inc"
};

struct Modifier {
    const char* name;
    DWORD code;
};
// A modifier named in a key message is held as its left-hand key.
constexpr Modifier kModifiers[] = {
    {"shift", OAPI_KEY_LSHIFT},
    {"ctrl", OAPI_KEY_LCONTROL},
    {"alt", OAPI_KEY_LALT},
};

// The result is false in every case, so a check can end with "return refuse(...)". A null `why`
// drops the reason.
bool refuse(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// A text field no longer than kMaxText; `required`: present and not empty.
bool text_field(const json& j, const char* name, bool required, std::string* out, std::string* why) {
    const auto it = j.find(name);
    // A null value counts as absent: an optional field then succeeds with empty text.
    if (it == j.end() || it->is_null()) {
        out->clear();
        return !required || refuse(why, std::string("no \"") + name + "\"");
    }
    if (!it->is_string()) return refuse(why, std::string("\"") + name + "\" is not text");
    *out = it->get<std::string>();
    // size() counts bytes, not characters: 128 letters of two bytes each make 256 and are refused.
    if (out->size() > kMaxText) return refuse(why, std::string("\"") + name + "\" is too long");
    if (required && out->empty()) return refuse(why, std::string("\"") + name + "\" is empty");
    return true;
}

bool bool_field(const json& j, const char* name, bool* out, std::string* why) {
    const auto it = j.find(name);
    // There is no default: a missing field is refused, and so are 0 and 1.
    if (it == j.end() || !it->is_boolean()) return refuse(why, std::string("\"") + name + "\" must be true or false");
    *out = it->get<bool>();
    return true;
}

}  // namespace

DWORD key_code(const std::string& name) {
    // The comparison is exact, upper and lower case included.
    for (const KeyName& k : kKeys)
        if (name == k.name) return k.code;
    return 0;
}

bool parse_command(const std::string& message, Command* out, std::string* why) {
    // With exceptions off, bad JSON comes back as a discarded value, tested next.
    const json j = json::parse(message, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) return refuse(why, "not JSON");
    if (!j.is_object()) return refuse(why, "not a JSON object");
    const auto type_it = j.find("type");
    if (type_it == j.end() || !type_it->is_string()) return refuse(why, "no \"type\"");
    const std::string type = type_it->get<std::string>();
    Command c;
    if (type == "key") {
        c.kind = Command::Kind::kKey;
        std::string name;
        if (!text_field(j, "key", true, &name, why)) return false;
        c.key = key_code(name);
        if (!c.key) return refuse(why, "no key named \"" + name + "\"");
        if (!bool_field(j, "down", &c.down, why)) return false;
        const auto mods = j.find("mods");
        // "mods" may be left out, but a null is not a list and is refused.
        if (mods != j.end()) {
            if (!mods->is_array()) return refuse(why, "\"mods\" is not a list");
            for (const json& m : *mods) {
                DWORD code = 0;
                // An entry that is not text keeps code 0 and is refused below like an unknown
                // name; get<std::string>() on it would throw.
                if (m.is_string())
                    for (const Modifier& known : kModifiers)
                        if (m.get<std::string>() == known.name) code = known.code;
                if (!code) return refuse(why, "\"mods\" holds something that is not shift, ctrl or alt");
                c.modifiers.push_back(code);
            }
        }
    } else if (type == "pause") {
        c.kind = Command::Kind::kPause;
        if (!bool_field(j, "on", &c.on, why)) return false;
    } else if (type == "tacc") {
        c.kind = Command::Kind::kTimeAccel;
        const auto v = j.find("value");
        if (v == j.end() || !v->is_number()) return refuse(why, "\"value\" is not a number");
        c.value = v->get<double>();
        // Both limits are allowed values. NaN would pass the two comparisons, so finiteness is
        // tested apart.
        if (!std::isfinite(c.value) || c.value < kMinTimeAccel || c.value > kMaxTimeAccel)
            return refuse(why, "time acceleration out of range");
    } else if (type == "focus") {
        c.kind = Command::Kind::kFocus;
        if (!text_field(j, "vessel", true, &c.text, why)) return false;
    } else if (type == "answer") {
        c.kind = Command::Kind::kAnswer;
        if (!text_field(j, "text", false, &c.text, why)) return false;
    } else if (type == "cancel") {
        c.kind = Command::Kind::kCancel;
    } else if (type == "camera") {
        c.kind = Command::Kind::kCamera;
        const auto m = j.find("mode");
        // The type is tested before get(), which would throw on text. 1.0 is not an integer here
        // and is refused.
        if (m == j.end() || !m->is_number_integer() || (m->get<long long>() != 0 && m->get<long long>() != 1))
            return refuse(why, "\"mode\" must be 0 (cockpit) or 1 (external)");
        c.mode = static_cast<int>(m->get<long long>());
    } else if (type == "save") {
        c.kind = Command::Kind::kSave;
        if (!text_field(j, "name", false, &c.text, why)) return false;
    } else if (type == "script") {
        c.kind = Command::Kind::kScript;
        if (!text_field(j, "name", true, &c.text, why)) return false;
    } else if (type == "control") {
        c.kind = Command::Kind::kControl;
    } else {
        // The type is the viewer's own text of any length, so the reason quotes 255 bytes of it at
        // most.
        return refuse(why, "unknown type \"" + type.substr(0, kMaxText) + "\"");
    }
    *out = std::move(c);
    return true;
}

}  // namespace fleet::serve
