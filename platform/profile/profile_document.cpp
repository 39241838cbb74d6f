/*
 * Keeps an INI-style text as lines with their own endings, so edits change only the lines they
 * touch and text() returns everything else byte for byte. A section is found by a case-blind
 * "[name]" header and runs to the next header; keys are "key = value" lines in it, also matched
 * case-blind. setValue, appendSection and replaceSection edit lines_ through insertLine, which
 * gives new lines the first line ending seen in the text.
 */
#include "platform/profile/profile_document.h"

#include "platform/profile/profile_text.h"

namespace qv::profile {

namespace {

// UTF-8 byte order mark; it is skipped only on the first line, and only when headers are read.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The name of a "[name]" header line (anything may follow the "]"), or empty.
std::optional<std::string_view> headerName(std::string_view line) {
    // "  [ Audio ] ; x" gives "Audio"; a line with "[" but no "]" is not a header.
    const auto trimmed = trimBlanks(line);
    if (trimmed.empty() || trimmed.front() != '[') {
        return std::nullopt;
    }
    const auto close = trimmed.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return trimBlanks(trimmed.substr(1, close - 1));
}

bool isCommentOrBlank(std::string_view line) {
    const auto trimmed = trimBlanks(line);
    return trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#';
}

struct KeyLine {
    std::string_view key;
    std::size_t valueStart;  // offset in the line just after "=" and the blanks after it
};

// Comment, blank and header lines are never key lines, even with "=". The key is trimmed text
// before the first "=", so "a = b=c" has key "a" and the value starting at "b".
std::optional<KeyLine> keyLine(std::string_view line) {
    if (isCommentOrBlank(line) || headerName(line)) {
        return std::nullopt;
    }
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t valueStart = equals + 1;
    while (valueStart < line.size() && (line[valueStart] == ' ' || line[valueStart] == '\t')) {
        ++valueStart;
    }
    return KeyLine{trimBlanks(line.substr(0, equals)), valueStart};
}

}  // namespace

// Splits on "\n", with a preceding "\r" kept in the ending. A last line with no "\n" gets an empty
// ending, so text() adds none, and an empty text gives no lines.
ProfileDocument::ProfileDocument(std::string_view text) {
    bool styleKnown = false;
    while (!text.empty()) {
        const auto lf = text.find('\n');
        Line line;
        if (lf == std::string_view::npos) {
            line.content = std::string(text);
            text = {};
        } else {
            const bool crlf = lf > 0 && text[lf - 1] == '\r';
            line.content = std::string(text.substr(0, crlf ? lf - 1 : lf));
            line.ending = crlf ? "\r\n" : "\n";
            text.remove_prefix(lf + 1);
            if (!styleKnown) {
                newLine_ = line.ending;
                styleKnown = true;
            }
        }
        lines_.push_back(std::move(line));
    }
}

// Used by header lookups, so a byte order mark before the first header does not hide it.
std::string_view ProfileDocument::classifiedContent(std::size_t index) const {
    std::string_view content = lines_[index].content;
    if (index == 0 && content.starts_with(kByteOrderMark)) {
        content.remove_prefix(kByteOrderMark.size());
    }
    return content;
}

// The first matching header wins, so a later section with the same name is never seen.
std::optional<ProfileDocument::SectionRange> ProfileDocument::findSection(
    std::string_view section) const {
    const auto wanted = trimBlanks(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = headerName(classifiedContent(i));
        if (!name || !equalsIgnoringCase(*name, wanted)) {
            continue;
        }
        std::size_t end = i + 1;
        while (end < lines_.size() && !headerName(classifiedContent(end))) {
            ++end;
        }
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> ProfileDocument::findKey(const SectionRange& range,
                                                    std::string_view key) const {
    const auto wanted = trimBlanks(key);
    // A blank key never matches.
    if (wanted.empty()) {
        return std::nullopt;
    }
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        const auto parsed = keyLine(lines_[i].content);
        if (parsed && equalsIgnoringCase(parsed->key, wanted)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::string> ProfileDocument::value(std::string_view section,
                                                  std::string_view key) const {
    const auto range = findSection(section);
    if (!range) {
        return std::nullopt;
    }
    const auto index = findKey(*range, key);
    if (!index) {
        return std::nullopt;
    }
    const std::string_view line = lines_[*index].content;
    const auto parsed = keyLine(line);
    // keyLine cannot fail here, since findKey just matched this line.
    return std::string(stripQuotes(trimBlanks(line.substr(parsed->valueStart))));
}

std::optional<std::vector<std::string>> ProfileDocument::sectionLines(
    std::string_view section) const {
    const auto range = findSection(section);
    if (!range) {
        return std::nullopt;
    }
    std::vector<std::string> result;
    // Body lines other than comments and blanks, each trimmed; an empty section gives an empty
    // vector, a missing one nullopt.
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        if (!isCommentOrBlank(lines_[i].content)) {
            result.emplace_back(trimBlanks(lines_[i].content));
        }
    }
    return result;
}

void ProfileDocument::insertLine(std::size_t index, std::string content) {
    // A line inserted after an unterminated last line needs that line ended first.
    if (index > 0 && index == lines_.size() && lines_.back().ending.empty()) {
        lines_.back().ending = newLine_;
    }
    // Every inserted line takes newLine_, so additions follow the document's first ending style.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index),
                  Line{std::move(content), newLine_});
}

std::size_t ProfileDocument::appendSection(std::string_view section) {
    // A blank line goes before a new header unless the document is empty or already ends in a
    // blank line.
    if (!lines_.empty() && !trimBlanks(lines_.back().content).empty()) {
        insertLine(lines_.size(), {});
    }
    // Appended piece by piece: GCC 12 at -O3 takes "[" + std::string(...) for an
    // overlapping copy (-Wrestrict).
    std::string header;
    header.reserve(section.size() + 2);
    header += '[';
    header += section;
    header += ']';
    insertLine(lines_.size(), std::move(header));
    return lines_.size() - 1;
}

void ProfileDocument::setValue(std::string_view section, std::string_view key,
                               std::string_view value) {
    auto range = findSection(section);
    if (!range) {
        const auto header = appendSection(section);
        // A new section's body is empty: its end is just past the header.
        range = SectionRange{header, header + 1};
    }
    if (const auto index = findKey(*range, key)) {
        auto& line = lines_[*index].content;
        // Keeps the key's own spelling, the "=" and the blanks after it; only the value is
        // replaced.
        line.resize(keyLine(line)->valueStart);
        line += value;
        return;
    }
    // The new key follows the section's last non-comment line, so trailing blanks and comments
    // stay before the next header; in an empty body it follows the header.
    std::size_t after = range->header;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        if (!isCommentOrBlank(lines_[i].content)) {
            after = i;
        }
    }
    insertLine(after + 1, std::string(trimBlanks(key)) + "=" + std::string(value));
}

void ProfileDocument::replaceSection(std::string_view section,
                                     const std::vector<std::string>& lines) {
    auto range = findSection(section);
    if (!range) {
        const auto header = appendSection(section);
        range = SectionRange{header, header + 1};
    }
    // Blank and comment lines just before the next header lead into that section.
    std::size_t bodyEnd = range->end;
    while (bodyEnd > range->header + 1 && isCommentOrBlank(lines_[bodyEnd - 1].content)) {
        --bodyEnd;
    }
    const auto first = lines_.begin() + static_cast<std::ptrdiff_t>(range->header + 1);
    lines_.erase(first, lines_.begin() + static_cast<std::ptrdiff_t>(bodyEnd));
    std::size_t at = range->header + 1;
    for (const auto& line : lines) {
        insertLine(at++, line);
    }
}

std::string ProfileDocument::text() const {
    std::string result;
    for (const auto& line : lines_) {
        result += line.content;
        result += line.ending;
    }
    return result;
}

}  // namespace qv::profile
