#include "Platform/PropertyList.h"

#include "Platform/AsciiText.h"
#include "Platform/Clock.h"
#include "Platform/FileOps.h"

#include <expat.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace Platform::PropertyList {
namespace {
using namespace std::chrono_literals;
using Array = UserDefaults::Array;
using Date = UserDefaults::Date;

// Property-list dates count seconds from the reference date (1 January 2001, UTC).
constexpr int64_t kReferenceDateOffset = static_cast<int64_t>(referenceDateUnixSeconds);
constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

// What some bytes came to: a list, whose value is absent when it is of a type we do
// not keep (data), or the reason for none.
struct Reading {
    std::optional<Problem> problem;
    std::optional<Value> value;
};

// UTF-16 as UTF-8; none when it holds a lone surrogate, which no UTF-8 text can.
std::optional<std::string> utf8Of(const std::u16string& units) {
    if (units.empty()) return std::string();
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(nullptr, 0, &length, units.data(), static_cast<int32_t>(units.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR) return std::nullopt;
    std::string out(static_cast<size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), length, nullptr, units.data(), static_cast<int32_t>(units.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

// UTF-8 as UTF-16; none when the bytes are not UTF-8.
std::optional<std::u16string> utf16Of(std::string_view text) {
    if (text.empty()) return std::u16string();
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR) return std::nullopt;
    std::u16string out(static_cast<size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

// A date given as seconds from the reference date; none where a Date cannot hold it.
std::optional<Date> dateOfReferenceSeconds(double seconds) {
    // A Date counts nanoseconds from 1970 in 64 bits: some 292 years either way. A
    // second is kept clear of either end, for the fraction and the rounding.
    using std::chrono::duration_cast;
    constexpr auto earliest = duration_cast<std::chrono::seconds>(Date::min().time_since_epoch()).count() + 1,
                   latest = duration_cast<std::chrono::seconds>(Date::max().time_since_epoch()).count() - 1;
    const double since1970 = seconds + referenceDateUnixSeconds;
    if (!std::isfinite(seconds) || since1970 < double(earliest) || since1970 > double(latest)) return std::nullopt;
    return dateFromReferenceSeconds(seconds);
}

// A number's text as lists are read here: white space, a sign, then decimal or 0x
// hex digits as far as they go (none: 0). None past what a 64-bit integer holds.
std::optional<int64_t> integerOf(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    text.remove_prefix(first == std::string_view::npos ? text.size() : first);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (negative || text.front() == '+')) text.remove_prefix(1);
    int base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    uint64_t magnitude = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), magnitude, base).ec == std::errc::result_out_of_range)
        return std::nullopt;
    constexpr uint64_t limit = uint64_t{1} << 63;
    if (magnitude > limit - (negative ? 0 : 1)) return std::nullopt;
    if (!negative) return static_cast<int64_t>(magnitude);
    return magnitude == limit ? INT64_MIN : -static_cast<int64_t>(magnitude);
}

// In the C locale whatever the program's: a list written "1.5" means 1.5 everywhere.
double realOf(const std::string& text) {
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
    return c ? strtod_l(text.c_str(), nullptr, c) : 0.0;
}

// YYYY-MM-DDTHH:MM:SS in UTC, the seconds optional, then a fraction of a second if
// one is written; a zone after them is not read, as lists have always been read
// here. None where the text names no day and time that exist (a leap second is
// one), or a Date cannot hold it (years 1678 to 2261).
std::optional<Date> dateOf(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, end = -1;
    const int n = std::sscanf(text.c_str(), " %4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute,
                              &second, &end);
    namespace ch = std::chrono;
    if (n < 3 || year < 1 || month < 1 || day < 1 ||
        !ch::year_month_day(ch::year(year), ch::month(unsigned(month)), ch::day(unsigned(day))).ok() || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    int64_t nanoseconds = 0;
    if (n == 6 && end > 0 && text[size_t(end)] == '.') {
        int64_t scale = kNanosecondsPerSecond;
        for (size_t i = size_t(end) + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if (scale /= 10) nanoseconds += (text[i] - '0') * scale;
    }
    std::tm tm{};
    tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day;
    tm.tm_hour = hour, tm.tm_min = minute, tm.tm_sec = second;
    const double since2001 = static_cast<double>(timegm(&tm) - kReferenceDateOffset);
    auto date = dateOfReferenceSeconds(since2001);
    if (date) *date += std::chrono::duration_cast<Date::duration>(std::chrono::nanoseconds(nanoseconds));
    return date;
}

// An XML list, checked and built in one parse: the events that build its values
// are the ones counted against the bounds, so the list that is counted is the list
// that is read, whatever markup (a document type's internal subset, comments,
// processing instructions) the bytes hold. Expat and the stack of open values both
// live on the heap, so any depth is turned away safely.
class XmlReader {
public:
    // `document` is UTF-8, or bytes in no encoding this reader knows: text keeps them.
    static Reading read(std::string_view document) {
        // Each byte is a character in Latin-1, so text that is not UTF-8 parses; the
        // text handler takes the bytes themselves from the document.
        std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate("ISO-8859-1"),
                                                                              XML_ParserFree);
        if (!parser) return {Problem::notPropertyList, std::nullopt};
        XmlReader reader(parser.get(), document);
        XML_SetUserData(parser.get(), &reader);
        XML_SetElementHandler(parser.get(), start, end);
        XML_SetCharacterDataHandler(parser.get(), text);
        XML_SetCdataSectionHandler(parser.get(), cdataStart, cdataEnd);
        // A property list declares nothing. Expat keeps every declaration and applies
        // declared attributes to every element before a handler of ours sees it, so
        // the first one ends the parse.
        XML_SetElementDeclHandler(parser.get(), elementDeclared);
        XML_SetAttlistDeclHandler(parser.get(), attributeDeclared);
        XML_SetEntityDeclHandler(parser.get(), entityDeclared);
        XML_SetNotationDeclHandler(parser.get(), notationDeclared);
        XML_SetSkippedEntityHandler(parser.get(), skipped);
        XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
        if (XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), XML_TRUE) != XML_STATUS_OK ||
            reader.problem_)
            return {reader.problem_.value_or(Problem::notPropertyList), std::nullopt};
        return {std::nullopt, std::move(reader.value_)};
    }

private:
    enum class Kind : uint8_t { plist, dict, array, key, string, integer, real, date, data, yes, no };
    struct Frame {
        Kind kind;
        std::string text{};   // a plain value's text; in a dictionary, the key waiting for its value
        bool keyed = false;   // a dictionary's key waits for its value
        bool unkept = false;  // an array holds a value of a type we do not keep
        Array array{};
        Dictionary dict{};
    };

    XmlReader(XML_Parser parser, std::string_view document) : parser_(parser), document_(document) {
        open_.reserve(kMaxDepth + 2);
    }

    static std::optional<Kind> kindOf(const char* name) {
        static constexpr std::pair<std::string_view, Kind> kinds[] = {
            {"plist", Kind::plist},     {"dict", Kind::dict}, {"array", Kind::array}, {"key", Kind::key},
            {"string", Kind::string},   {"integer", Kind::integer}, {"real", Kind::real}, {"date", Kind::date},
            {"data", Kind::data},       {"true", Kind::yes},  {"false", Kind::no}};
        for (const auto& [n, kind] : kinds)
            if (n == name) return kind;
        return std::nullopt;
    }
    static bool isContainer(Kind k) { return k == Kind::plist || k == Kind::dict || k == Kind::array; }

    void stop(Problem p) {
        problem_ = p;
        XML_StopParser(parser_, XML_FALSE);
    }

    // The top-level <plist> holds the list's one value; what follows that value in it
    // is counted, never read, as it always was.
    bool skipping() const { return skipped_ > 0 || read_; }

    static void start(void* self, const XML_Char* name, const XML_Char**) {
        auto& r = *static_cast<XmlReader*>(self);
        if (r.problem_) return;
        if (++r.depth_ > kMaxDepth + 1) return r.stop(Problem::nestedTooDeeply);
        if (++r.values_ > kMaxValues + 1) return r.stop(Problem::tooManyValues);
        if (r.skipping()) {
            ++r.skipped_;
            return;
        }
        const auto kind = kindOf(name);
        if (!kind || (*kind == Kind::plist && !r.open_.empty())) return r.stop(Problem::notPropertyList);
        if (!r.open_.empty()) {
            const Frame& parent = r.open_.back();
            // A dictionary takes a key, then its value; a plain value holds no element.
            if (!isContainer(parent.kind) || (parent.kind == Kind::dict && (*kind == Kind::key) == parent.keyed))
                return r.stop(Problem::notPropertyList);
        }
        r.open_.push_back(Frame{*kind});
    }

    // Text for the value open now: `bytes` as the document holds them.
    void add(std::string_view bytes) {
        if (problem_ || skipping() || open_.empty()) return;
        Frame& open = open_.back();
        if (isContainer(open.kind)) {
            // Between values only white space, and no reference standing for it.
            if (bytes.find_first_not_of(" \t\r\n") != std::string_view::npos) stop(Problem::notPropertyList);
            return;
        }
        if (open.kind == Kind::yes || open.kind == Kind::no || open.kind == Kind::data) return;  // none of it is kept
        open.text += bytes;
    }

    static void text(void* self, const XML_Char* decoded, int length) {
        auto& r = *static_cast<XmlReader*>(self);
        // A section's text is taken whole at its end: expat hands it over in pieces,
        // each of them naming the whole section as its bytes.
        if (r.cdataFrom_) return;
        const auto at = static_cast<size_t>(XML_GetCurrentByteIndex(r.parser_));
        std::string_view bytes = r.document_.substr(std::min(at, r.document_.size()),
                                                    static_cast<size_t>(XML_GetCurrentByteCount(r.parser_)));
        // Text keeps the file's own bytes (not UTF-8, CR LF); a reference, which
        // reaches this handler alone, is the character it stands for, in UTF-8.
        if (bytes.substr(0, 1) == "&") bytes = std::string_view(decoded, static_cast<size_t>(length));
        r.add(bytes);
    }

    static void cdataStart(void* self) {
        auto& r = *static_cast<XmlReader*>(self);
        r.cdataFrom_ = static_cast<size_t>(XML_GetCurrentByteIndex(r.parser_)) + std::strlen("<![CDATA[");
    }
    static void cdataEnd(void* self) {
        auto& r = *static_cast<XmlReader*>(self);
        const size_t from = std::min(*r.cdataFrom_, r.document_.size()),
                     to = std::clamp(static_cast<size_t>(XML_GetCurrentByteIndex(r.parser_)), from, r.document_.size());
        r.cdataFrom_.reset();
        r.add(r.document_.substr(from, to - from));
    }

    static std::optional<Value> valueOf(Frame& done) {
        switch (done.kind) {
        case Kind::dict: return Value(std::move(done.dict));
        // An element we cannot represent would change the array's meaning: the array
        // is left out as a whole rather than shortened.
        case Kind::array: return done.unkept ? std::nullopt : std::optional<Value>(Value(std::move(done.array)));
        case Kind::key:  // outside a dictionary, a key is read as text
        case Kind::string: return Value(std::move(done.text));
        case Kind::integer: {
            const auto i = integerOf(done.text);
            return i ? std::optional<Value>(Value(*i)) : std::nullopt;
        }
        case Kind::real: return Value(realOf(done.text));
        case Kind::date: {
            const auto d = dateOf(done.text);
            return d ? std::optional<Value>(Value(*d)) : std::nullopt;
        }
        case Kind::yes: return Value(true);
        case Kind::no: return Value(false);
        default: return std::nullopt;  // data
        }
    }

    static void end(void* self, const XML_Char*) {
        auto& r = *static_cast<XmlReader*>(self);
        if (r.problem_) return;
        --r.depth_;
        if (r.skipped_ > 0) {
            --r.skipped_;
            return;
        }
        Frame done = std::move(r.open_.back());
        r.open_.pop_back();
        if (done.kind == Kind::plist) {
            if (!r.read_) r.stop(Problem::notPropertyList);
            return;
        }
        if (r.open_.empty() || r.open_.back().kind == Kind::plist) {
            r.value_ = valueOf(done);
            r.read_ = true;
            return;
        }
        Frame& parent = r.open_.back();
        if (parent.kind == Kind::array) {
            if (auto value = valueOf(done)) parent.array.push_back(std::move(*value));
            else parent.unkept = true;
        } else if (done.kind == Kind::key) {
            parent.text = std::move(done.text);
            parent.keyed = true;
        } else {
            // Where a key comes twice, its later value stands; one we do not keep leaves it out.
            parent.keyed = false;
            if (auto value = valueOf(done)) parent.dict.insert_or_assign(parent.text, std::move(*value));
            else parent.dict.erase(parent.text);
        }
    }

    static void declared(void* self) { static_cast<XmlReader*>(self)->stop(Problem::notPropertyList); }
    static void elementDeclared(void* self, const XML_Char*, XML_Content* model) {
        XML_FreeContentModel(static_cast<XmlReader*>(self)->parser_, model);
        declared(self);
    }
    static void attributeDeclared(void* self, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        declared(self);
    }
    static void entityDeclared(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                               const XML_Char*, const XML_Char*, const XML_Char*) {
        declared(self);
    }
    static void notationDeclared(void* self, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
        declared(self);
    }
    // A reference to an entity declared nowhere this parse reads: nothing to stand for.
    static void skipped(void* self, const XML_Char*, int) { declared(self); }

    XML_Parser parser_;
    std::string_view document_;
    std::vector<Frame> open_;
    int depth_ = 0;
    size_t values_ = 0;     // elements, the <plist> around the value among them
    size_t skipped_ = 0;    // open elements being counted, not read
    bool read_ = false;     // the list's value is complete
    std::optional<size_t> cdataFrom_;  // where the text of the section open now starts
    std::optional<Value> value_{};
    std::optional<Problem> problem_{};
};

// The encoding an XML declaration at the start of `document` names, in lower case;
// empty where there is none.
std::string declaredEncoding(std::string_view document) {
    if (document.substr(0, 5) != "<?xml") return {};
    const std::string_view declaration = document.substr(0, document.find("?>"));
    size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return {};
    at = declaration.find_first_not_of(" \t\r\n", at + std::strlen("encoding"));
    if (at == std::string_view::npos || declaration[at] != '=') return {};
    at = declaration.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string_view::npos || (declaration[at] != '"' && declaration[at] != '\'')) return {};
    const size_t close = declaration.find(declaration[at], at + 1);
    if (close == std::string_view::npos) return {};
    return asciiLowercased(std::string(declaration.substr(at + 1, close - at - 1)));
}

// A list in UTF-16, told by its byte-order mark or by a declaration's first
// characters, as UTF-8; none where it is no such list.
std::optional<std::string> fromUtf16(std::string_view bytes, bool& isUtf16) {
    const auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
    using namespace std::string_view_literals;
    const bool little = starts("\xFF\xFE"sv) || starts("<\0?\0"sv), big = starts("\xFE\xFF"sv) || starts("\0<\0?"sv);
    isUtf16 = little || big;
    if (!isUtf16 || bytes.size() % 2 != 0) return std::nullopt;
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const auto hi = static_cast<unsigned char>(bytes[2 * i + (little ? 1 : 0)]),
                   lo = static_cast<unsigned char>(bytes[2 * i + (little ? 0 : 1)]);
        units[i] = char16_t(hi << 8 | lo);
    }
    if (units.front() == u'\uFEFF') units.erase(0, 1);
    return utf8Of(units);
}

Reading readXml(std::string_view bytes) {
    bool isUtf16 = false;
    std::optional<std::string> decoded = fromUtf16(bytes, isUtf16);
    if (isUtf16 && !decoded) return {Problem::notPropertyList, std::nullopt};
    if (decoded) bytes = *decoded;
    // Lists have always been read after white space; expat wants a declaration first.
    const size_t first = bytes.find_first_not_of(" \t\r\n");
    // A zero byte is no character of a list in any encoding read here (and would
    // make expat take the bytes for UTF-16 whatever it is told).
    if (first == std::string_view::npos || bytes.find('\0') != std::string_view::npos)
        return {Problem::notPropertyList, std::nullopt};
    bytes.remove_prefix(first);
    // A declared encoding that expat knows is honoured, the text read as UTF-8; with
    // none, or one it does not know, text keeps the file's bytes whatever they are.
    if (!isUtf16 && bytes.substr(0, 3) != "\xEF\xBB\xBF") {
        const std::string encoding = declaredEncoding(bytes);
        const bool eightBit = std::any_of(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; });
        if (encoding == "iso-8859-1" && eightBit) {
            std::string utf8;
            utf8.reserve(bytes.size() * 2);
            for (const char c : bytes) {
                const auto u = static_cast<unsigned char>(c);
                if (u < 0x80) utf8 += c;
                else utf8 += {char(0xC0 | u >> 6), char(0x80 | (u & 0x3F))};
            }
            decoded = std::move(utf8);
            bytes = *decoded;
        } else if ((encoding == "us-ascii" && eightBit) || encoding.starts_with("utf-16")) {
            return {Problem::notPropertyList, std::nullopt};
        }
    }
    return XmlReader::read(bytes);
}

constexpr std::string_view kBinaryMagic = "bplist00";

uint64_t bigEndian(const unsigned char* p, unsigned width) {
    uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) v = v << 8 | p[i];
    return v;
}

// A binary list, checked and built in one walk from its root, as the XML form is in
// one parse: each value is counted against the bounds before it is built, a shared
// object once for every place that names it, kept or left out, so a few hundred
// bytes of objects that each name the next twice stop at the bound rather than
// unfold into billions of values. The walk keeps its path on the heap and never
// recurses.
class BinaryReader {
public:
    static Reading read(std::string_view bytes) {
        constexpr size_t kTrailer = 32;
        if (bytes.size() < kBinaryMagic.size() + kTrailer) return {Problem::notPropertyList, std::nullopt};
        BinaryReader r(reinterpret_cast<const unsigned char*>(bytes.data()));
        const unsigned char* trailer = r.data_ + bytes.size() - kTrailer;
        r.offsetWidth_ = trailer[6], r.refWidth_ = trailer[7];
        r.count_ = bigEndian(trailer + 8, 8), r.table_ = bigEndian(trailer + 24, 8);
        const uint64_t root = bigEndian(trailer + 16, 8), end = bytes.size() - kTrailer;
        // Objects lie between the magic and the offset table, the table before the trailer.
        if (r.offsetWidth_ < 1 || r.offsetWidth_ > 8 || r.refWidth_ < 1 || r.refWidth_ > 8 ||
            r.table_ < kBinaryMagic.size() || r.table_ > end || r.count_ == 0 ||
            r.count_ > (end - r.table_) / r.offsetWidth_ || root >= r.count_)
            return {Problem::notPropertyList, std::nullopt};
        // Every object a writer puts in a list is reached and so unfolds into a value at
        // least: more objects than values would only make this walk's memory grow.
        if (r.count_ > kMaxValues) return {Problem::tooManyValues, std::nullopt};
        r.onPath_.assign(r.count_, false);
        r.path_.reserve(kMaxDepth);
        if (const auto problem = r.walk(root)) return {*problem, std::nullopt};
        return {std::nullopt, std::move(r.value_)};
    }

private:
    // An object's marker read: its kind, and where what it holds starts and how much.
    struct Object {
        unsigned type = 0, low = 0;  // the marker's two halves
        uint64_t n = 0;              // entries of a container, bytes or units of a text
        uint64_t first = 0;          // where its payload starts
    };
    struct Frame {
        uint64_t object;
        Object shape;
        uint64_t next = 0;                // the entry read next
        std::optional<std::string> key{};  // in a dictionary, the key of the value being read
        bool unkept = false;              // an array holds a value of a type we do not keep
        Array array{};
        Dictionary dict{};
    };

    explicit BinaryReader(const unsigned char* data) : data_(data) {}

    std::optional<Object> objectAt(uint64_t index) const {
        const uint64_t at = bigEndian(data_ + table_ + index * offsetWidth_, offsetWidth_);
        if (at < kBinaryMagic.size() || at >= table_) return std::nullopt;
        const unsigned marker = data_[at];
        Object o{marker >> 4, marker & 0xF, marker & 0xF, at + 1};
        uint64_t size = 0;
        switch (o.type) {
        case 0x0: return o.low == 0x0 || o.low == 0x8 || o.low == 0x9 || o.low == 0xF ? std::optional(o) : std::nullopt;
        case 0x1:  // integers of 1, 2, 4, 8 and 16 bytes
        case 0x2:  // reals of 4 and 8
            if ((o.type == 0x1 && o.low > 4) || (o.type == 0x2 && o.low != 2 && o.low != 3)) return std::nullopt;
            size = uint64_t{1} << o.low;
            break;
        case 0x3:
            if (o.low != 3) return std::nullopt;
            size = 8;
            break;
        case 0x8: size = o.low + 1u; break;  // a UID
        case 0x4: case 0x5: case 0x6: case 0xA: case 0xC: case 0xD: {
            if (o.n == 0xF) {  // the count follows as an integer object
                if (o.first >= table_ || data_[o.first] >> 4 != 0x1) return std::nullopt;
                const unsigned width = 1u << (data_[o.first] & 0xF);
                if (width > 8 || width >= table_ - o.first) return std::nullopt;
                o.n = bigEndian(data_ + o.first + 1, width);
                o.first += 1 + width;
            }
            // A dictionary's keys, then its values; a UTF-16 text's units.
            const uint64_t width = o.type == 0xD ? 2 * refWidth_ : o.type >= 0xA ? refWidth_ : o.type == 0x6 ? 2 : 1;
            if (o.n > (table_ - o.first) / width) return std::nullopt;
            size = o.n * width;
            break;
        }
        default: return std::nullopt;
        }
        if (size > table_ - o.first) return std::nullopt;
        return o;
    }

    uint64_t reference(const Object& container, uint64_t entry) const {
        return bigEndian(data_ + container.first + entry * refWidth_, refWidth_);
    }
    static bool isContainer(const Object& o) { return o.type == 0xA || o.type == 0xC || o.type == 0xD; }
    static bool isText(const Object& o) { return o.type == 0x5 || o.type == 0x6; }

    // A plain object's value; none when it is of a type we do not keep (data, UID,
    // null) or one the app cannot hold (a number past 64 bits, a date past a Date's
    // years, a lone surrogate).
    std::optional<Value> plain(const Object& o, std::optional<Problem>& problem) {
        const unsigned char* p = data_ + o.first;
        switch (o.type) {
        case 0x0:
            if (o.low == 0x8 || o.low == 0x9) return Value(o.low == 0x9);
            return std::nullopt;
        case 0x1: {
            const unsigned width = 1u << o.low;
            if (width <= 4) return Value(static_cast<int64_t>(bigEndian(p, width)));
            if (width == 8) return Value(static_cast<int64_t>(bigEndian(p, 8)));
            // 16 bytes, the upper half only sign: what a 64-bit integer holds.
            const uint64_t upper = bigEndian(p, 8), lower = bigEndian(p + 8, 8);
            const bool fits = upper == (lower >> 63 ? UINT64_MAX : 0);
            return fits ? std::optional<Value>(Value(static_cast<int64_t>(lower))) : std::nullopt;
        }
        case 0x2:
            if (o.low == 2) return Value(static_cast<double>(std::bit_cast<float>(uint32_t(bigEndian(p, 4)))));
            return Value(std::bit_cast<double>(bigEndian(p, 8)));
        case 0x3: {
            const auto date = dateOfReferenceSeconds(std::bit_cast<double>(bigEndian(p, 8)));
            return date ? std::optional<Value>(Value(*date)) : std::nullopt;
        }
        case 0x5: case 0x6: {
            auto s = text(o, problem);
            return s ? std::optional<Value>(Value(std::move(*s))) : std::nullopt;
        }
        default: return std::nullopt;  // data, a UID
        }
    }

    // A text object's text: ASCII byte for byte, UTF-16 as UTF-8. Its bytes or units
    // were charged at the reference; what its UTF-8 takes beyond them is charged here.
    std::optional<std::string> text(const Object& o, std::optional<Problem>& problem) {
        const auto* p = reinterpret_cast<const char*>(data_ + o.first);
        if (o.type == 0x5) return std::string(p, o.n);
        std::u16string units(o.n, u'\0');
        for (uint64_t i = 0; i < o.n; ++i) units[i] = char16_t(bigEndian(data_ + o.first + 2 * i, 2));
        auto s = utf8Of(units);
        if (s) count(s->size() - o.n, problem);
        return s;
    }

    void count(uint64_t bytes, std::optional<Problem>& problem) {
        textBytes_ += bytes;
        if (textBytes_ > kMaxTextBytes) problem = Problem::tooManyValues;
    }

    // What one reference to an object costs, counted before anything of it is built
    // and whether its value is then kept or left out: a value, and the bytes of a
    // text or data (a UTF-16 unit is a byte of UTF-8 at least). So however often a
    // list names an object, it is built no more often than the bounds allow.
    std::optional<Problem> charge(const Object& o) {
        if (++values_ > kMaxValues) return Problem::tooManyValues;
        std::optional<Problem> problem;
        if (o.type == 0x4 || isText(o)) count(o.n, problem);
        return problem;
    }

    // Gives a finished value, or none for one left out, to the container it is in.
    void take(std::optional<Value> value) {
        if (path_.empty()) {
            value_ = std::move(value);
            return;
        }
        Frame& parent = path_.back();
        if (parent.shape.type != 0xD) {
            // An element we cannot represent would change the array's meaning: the
            // array is left out as a whole rather than shortened.
            if (value) parent.array.push_back(std::move(*value));
            else parent.unkept = true;
        } else if (parent.key) {
            // Where a key comes twice, its later value stands; one we do not keep leaves it out.
            if (value) parent.dict.insert_or_assign(*parent.key, std::move(*value));
            else parent.dict.erase(*parent.key);
        }
    }

    // Counts the object and either takes its value or opens it on the path.
    std::optional<Problem> visit(uint64_t index) {
        if (index >= count_ || onPath_[index]) return Problem::notPropertyList;  // none, or a container inside itself
        const auto o = objectAt(index);
        if (!o) return Problem::notPropertyList;
        if (auto problem = charge(*o)) return problem;
        if (isContainer(*o)) {
            if (path_.size() >= static_cast<size_t>(kMaxDepth)) return Problem::nestedTooDeeply;
            onPath_[index] = true;
            path_.push_back(Frame{index, *o});
            return std::nullopt;
        }
        std::optional<Problem> problem;
        auto value = plain(*o, problem);
        if (problem) return problem;
        take(std::move(value));
        return std::nullopt;
    }

    std::optional<Problem> walk(uint64_t root) {
        if (auto problem = visit(root)) return problem;
        while (!path_.empty()) {
            Frame& open = path_.back();
            if (open.next == open.shape.n) {
                onPath_[open.object] = false;
                std::optional<Value> done;
                if (open.shape.type == 0xD) done = Value(std::move(open.dict));
                else if (!open.unkept) done = Value(std::move(open.array));
                path_.pop_back();
                take(std::move(done));
                continue;
            }
            const uint64_t entry = open.next++;
            if (open.shape.type == 0xD) {
                const uint64_t key = reference(open.shape, entry);
                const auto k = key < count_ ? objectAt(key) : std::nullopt;
                if (!k || !isText(*k)) return Problem::notPropertyList;
                if (auto problem = charge(*k)) return problem;
                std::optional<Problem> problem;
                open.key = text(*k, problem);  // none for a lone surrogate: its value is read, then left out
                if (problem) return problem;
                if (auto p = visit(reference(open.shape, open.shape.n + entry))) return p;
            } else if (auto problem = visit(reference(open.shape, entry))) {
                return problem;
            }
        }
        return std::nullopt;
    }

    const unsigned char* data_;
    unsigned offsetWidth_ = 0, refWidth_ = 0;
    uint64_t count_ = 0, table_ = 0;
    size_t values_ = 0, textBytes_ = 0;  // counted as unfolded
    std::vector<bool> onPath_;
    std::vector<Frame> path_;
    std::optional<Value> value_;
};

Reading read(std::string_view bytes) {
    if (bytes.size() > kMaxFileBytes) return {Problem::unreadable, std::nullopt};
    if (bytes.empty()) return {Problem::notPropertyList, std::nullopt};
    return bytes.substr(0, kBinaryMagic.size()) == kBinaryMagic ? BinaryReader::read(bytes) : readXml(bytes);
}

// The binary form of a value, each value an object of its own.
class BinaryWriter {
public:
    static std::optional<std::string> write(const Value& value) {
        BinaryWriter w;
        if (!w.countObjects(value, 0)) return std::nullopt;
        w.refWidth_ = w.objectCount_ < (1u << 8) ? 1 : w.objectCount_ < (1u << 16) ? 2 : 4;
        w.objects_.reserve(w.objectCount_);
        w.put(value);
        std::string out(kBinaryMagic);
        std::vector<uint64_t> offsets;
        offsets.reserve(w.objects_.size());
        for (const std::string& object : w.objects_) {
            offsets.push_back(out.size());
            out += object;
        }
        const uint64_t table = out.size();
        const unsigned offsetWidth = table < (1u << 8) ? 1 : table < (1u << 16) ? 2 : table < (1ull << 32) ? 4 : 8;
        for (uint64_t offset : offsets) out += number(offset, offsetWidth);
        out += std::string(6, '\0') + char(offsetWidth) + char(w.refWidth_);
        out += number(w.objects_.size(), 8) + number(0, 8) + number(table, 8);
        return out;
    }

private:
    static std::string number(uint64_t v, unsigned width) {
        std::string out(width, '\0');
        for (unsigned i = 0; i < width; ++i) out[width - 1 - i] = char(v >> (8 * i));
        return out;
    }
    static std::string integer(int64_t v) {
        const auto u = static_cast<uint64_t>(v);
        const unsigned log = v < 0 ? 3 : u < (1u << 8) ? 0 : u < (1u << 16) ? 1 : u < (1ull << 32) ? 2 : 3;
        return char(0x10 | log) + number(u, 1u << log);
    }
    static std::string marker(unsigned type, uint64_t n) {
        if (n < 0xF) return std::string(1, char(type << 4 | n));
        return char(type << 4 | 0xF) + integer(static_cast<int64_t>(n));
    }
    // ASCII as it is, other UTF-8 as UTF-16; bytes that are not UTF-8 in the 8-bit
    // form, which the reader gives back byte for byte.
    static std::string text(const std::string& s) {
        const bool ascii = std::none_of(s.begin(), s.end(), [](char c) { return c & 0x80; });
        const auto units = ascii ? std::nullopt : utf16Of(s);
        if (!units) return marker(0x5, s.size()) + s;
        std::string out = marker(0x6, units->size());
        for (char16_t u : *units) out += number(u, 2);
        return out;
    }

    // Objects the value takes; false past the depth every list keeps.
    bool countObjects(const Value& value, int depth) {
        ++objectCount_;
        if (const auto* a = value.get<Array>()) {
            if (depth >= kMaxDepth) return false;
            for (const auto& e : *a)
                if (!countObjects(e, depth + 1)) return false;
        } else if (const auto* d = value.get<Dictionary>()) {
            if (depth >= kMaxDepth) return false;
            for (const auto& [k, e] : *d) {
                ++objectCount_;
                if (!countObjects(e, depth + 1)) return false;
            }
        }
        return true;
    }

    uint64_t add(std::string object) {
        objects_.push_back(std::move(object));
        return objects_.size() - 1;
    }

    uint64_t put(const Value& value) {
        const uint64_t index = add({});
        struct Visitor {
            BinaryWriter& w;
            std::string operator()(bool b) const { return std::string(1, b ? '\x09' : '\x08'); }
            std::string operator()(int64_t i) const { return integer(i); }
            std::string operator()(double d) const { return '\x23' + number(std::bit_cast<uint64_t>(d), 8); }
            std::string operator()(const std::string& s) const { return text(s); }
            std::string operator()(const Date& d) const {
                return '\x33' + number(std::bit_cast<uint64_t>(secondsSinceReferenceDate(d)), 8);
            }
            std::string operator()(const Array& a) const {
                std::string refs;
                for (const auto& e : a) refs += number(w.put(e), w.refWidth_);
                return marker(0xA, a.size()) + refs;
            }
            std::string operator()(const Dictionary& d) const {
                std::string keys, values;
                for (const auto& [k, e] : d) keys += number(w.add(text(k)), w.refWidth_);
                for (const auto& [k, e] : d) values += number(w.put(e), w.refWidth_);
                return marker(0xD, d.size()) + keys + values;
            }
        };
        objects_[index] = std::visit(Visitor{*this}, value.v);
        return index;
    }

    uint64_t objectCount_ = 0;
    unsigned refWidth_ = 1;
    std::vector<std::string> objects_;
};

// Whether a value read back is the one written: the same in every part, a date
// within a microsecond, a real in the same bits.
bool readsBackAs(const Value& read, const Value& written) {
    if (read.v.index() != written.v.index()) return false;
    if (const auto* d = written.get<Date>()) {
        const auto off = *read.get<Date>() - *d;
        return off <= 1us && off >= -1us;
    }
    if (const auto* r = written.get<double>()) return std::bit_cast<uint64_t>(*read.get<double>()) == std::bit_cast<uint64_t>(*r);
    if (const auto* a = written.get<Array>()) {
        const auto& b = *read.get<Array>();
        return a->size() == b.size() && std::equal(a->begin(), a->end(), b.begin(), [](const Value& x, const Value& y) {
                   return readsBackAs(y, x);
               });
    }
    if (const auto* m = written.get<Dictionary>()) {
        const auto& n = *read.get<Dictionary>();
        return m->size() == n.size() && std::equal(m->begin(), m->end(), n.begin(), [](const auto& x, const auto& y) {
                   return x.first == y.first && readsBackAs(y.second, x.second);
               });
    }
    return read == written;
}
}  // namespace

const std::string* string(const Dictionary& dict, const std::string& key) {
    const auto it = dict.find(key);
    return it == dict.end() ? nullptr : it->second.get<std::string>();
}

std::optional<Value> parse(std::string_view bytes, Problem* problem) {
    auto reading = read(bytes);
    // A top level of a type we do not keep is a list, but no value.
    if (!reading.value && problem) *problem = reading.problem.value_or(Problem::notPropertyList);
    return std::move(reading.value);
}

bool isPropertyList(std::string_view bytes, Problem* problem) {
    const auto reading = read(bytes);
    if (reading.problem && problem) *problem = *reading.problem;
    return !reading.problem;
}

std::optional<std::string> binary(const Value& value) {
    auto bytes = BinaryWriter::write(value);
    if (!bytes) return std::nullopt;
    // What would not read back as it is (past the bounds, a date past what the form
    // keeps) is no list to write.
    const auto back = read(*bytes);
    if (!back.value || !readsBackAs(*back.value, value)) return std::nullopt;
    return bytes;
}

std::optional<std::string> readFile(const std::filesystem::path& file, Problem* problem) {
    auto bytes = FileOps::readRegularFile(file, kMaxFileBytes);
    if (!bytes && problem) *problem = Problem::unreadable;
    return bytes;
}

std::optional<Dictionary> readDictionary(const std::filesystem::path& file, Problem* problem) {
    const auto bytes = readFile(file, problem);
    if (!bytes) return std::nullopt;
    auto value = parse(*bytes, problem);
    if (!value) return std::nullopt;
    if (auto* dict = value->get<Dictionary>()) return std::move(*dict);
    if (problem) *problem = Problem::notDictionary;
    return std::nullopt;
}
}  // namespace Platform::PropertyList
