#include "text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace fleet::script {

namespace {

// Code points of 0x80..0x9F in Windows-1252 (0 marks the undefined bytes).
constexpr unsigned kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string cp1252_to_utf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (unsigned char c : bytes) {
        unsigned cp = c;
        if (c >= 0x80 && c < 0xA0) cp = kHigh[c - 0x80] ? kHigh[c - 0x80] : 0xFFFD;
        append_utf8(out, cp);
    }
    return out;
}

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0 when there is none.
size_t utf8_length(const std::string& s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    size_t n;
    unsigned cp;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

}  // namespace

bool valid_utf8(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = utf8_length(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string to_utf8(const std::string& bytes) { return valid_utf8(bytes) ? bytes : cp1252_to_utf8(bytes); }

std::string xml_escape(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x80) {
            const size_t n = utf8_length(utf8, i);
            if (n == 0) {
                out += "\xEF\xBF\xBD";
            } else {
                out.append(utf8, i, n);
                i += n - 1;
            }
            continue;
        }
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                out += "\xEF\xBF\xBD";
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

std::string json_string(const std::string& utf8) {
    std::string out = "\"";
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x80) {
            const size_t n = utf8_length(utf8, i);
            if (n == 0) {
                out += "\\ufffd";
            } else {
                out.append(utf8, i, n);
                i += n - 1;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

namespace {

// Room for a finite double with kMaxShortDecimals decimals: a sign, the 309 digits of the
// largest double, the point and the decimals.
constexpr size_t kShortNumberRoom = 1 + 309 + 1 + kMaxShortDecimals;

#if defined(__SIZEOF_INT128__)
constexpr int kDoubleDigits = 53;   // bits of a double's significand
constexpr std::uint64_t kPowersOfTen[kMaxShortDecimals + 1] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000, 10000000000ULL, 100000000000ULL,
    1000000000000ULL};

// "%.*f" of a finite v whose value times 10^decimals is below 2^63, into buf: the exact value
// rounded to `decimals` decimals, an exact half to the even digit, as printf rounds. Returns
// the end, or null for a value outside that range.
char* fixed_exactly(double v, int decimals, char* buf) {
    const double a = std::fabs(v);
    if (!(a * static_cast<double>(kPowersOfTen[decimals]) < 0x1p62)) return nullptr;
    // a = m * 2^-shift exactly, m an integer of at most 53 bits.
    int exponent = 0;
    const double fraction = std::frexp(a, &exponent);
    const std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(fraction, kDoubleDigits));
    const int shift = kDoubleDigits - exponent;   // positive: a < 2^53
    const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * kPowersOfTen[decimals];
    std::uint64_t q = 0;
    if (shift <= 0) {
        q = static_cast<std::uint64_t>(scaled << -shift);
    } else if (shift < 128) {
        q = static_cast<std::uint64_t>(scaled >> shift);
        const unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << shift) - 1);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
    } else {
        q = 0;   // below 2^-74 of a unit of the last decimal: not even half of it
    }
    // The digits of q, with the point before the last `decimals` of them.
    char digits[24];
    char* d = digits + sizeof digits;
    int n = 0;
    do {
        *--d = static_cast<char>('0' + q % 10);
        q /= 10;
        ++n;
    } while (q || n <= decimals);
    char* p = buf;
    if (std::signbit(v)) *p++ = '-';
    const int whole = n - decimals;
    std::memcpy(p, d, static_cast<size_t>(whole));
    p += whole;
    if (decimals > 0) {
        *p++ = '.';
        std::memcpy(p, d + whole, static_cast<size_t>(decimals));
        p += decimals;
    }
    return p;
}
#endif

}  // namespace

void append_short_number(std::string& o, double v, int decimals) {
    if (!std::isfinite(v)) return;
    decimals = std::clamp(decimals, 0, kMaxShortDecimals);
    char buf[kShortNumberRoom];
    char* end = nullptr;
#if defined(__SIZEOF_INT128__)
    end = fixed_exactly(v, decimals, buf);
#endif
    if (!end) {
        // std::to_chars writes the characters printf's "%.*f" writes, without parsing a format.
        const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
        if (r.ec != std::errc()) return;   // never: the room holds any finite double
        end = r.ptr;
    }
    const char* begin = buf;
    if (std::find(begin, static_cast<const char*>(end), '.') != end) {
        while (end[-1] == '0') --end;
        if (end[-1] == '.') --end;
    }
    if (end - begin == 2 && begin[0] == '-' && begin[1] == '0') ++begin;
    o.append(begin, static_cast<size_t>(end - begin));
}

std::string short_number(double v, int decimals) {
    if (!std::isfinite(v)) return "0";   // a picture never holds a number SVG cannot read
    std::string s;
    append_short_number(s, v, decimals);
    return s;
}

std::string bgr_to_css(unsigned long bgr) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<unsigned>(bgr & 0xFF),
                  static_cast<unsigned>((bgr >> 8) & 0xFF), static_cast<unsigned>((bgr >> 16) & 0xFF));
    return buf;
}

}  // namespace fleet::script
