/*
 * Reads the index catalog file left in a directory, one definition per line, and deletes it.
 * read_index_catalog cuts the text into lines, parse_line cuts each line into tab-separated fields
 * and decodes them with unescaped, and remove_index_catalog_file removes the file and then syncs
 * the directory so that the removal itself lasts.
 */
#include "engine/index_catalog_file.h"

#include <string>

#include "wal/file_io.h"

namespace korvane {

namespace {

std::string unescaped(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Near the end of the text substr yields fewer than three characters, which match no
        // escape and are copied as they are; any other %-sequence, such as %41, is kept literally.
        const std::string_view code = text.substr(i, 3);
        if (code == "%25" || code == "%09" || code == "%0A") {
            out += code == "%25" ? '%' : code == "%09" ? '\t' : '\n';
            // Together with the loop's ++i this steps past all three characters of the escape.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        // Adjacent tabs and a trailing tab give empty fields: "a\t\tb" gives three fields and
        // "a\t" gives two.
        fields.push_back(line.substr(start, tab == line.npos ? line.npos : tab - start));
        if (tab == line.npos) return fields;
        start = tab + 1;
    }
}

Result<IndexDefinition> parse_line(std::string_view line, const std::filesystem::path& file) {
    auto fields = fields_of(line);
    if (fields.size() != 5 || (fields[0] != "node" && fields[0] != "edge") ||
        (fields[1] != "unique" && fields[1] != "plain")) {
        return fail(Error::serialization("Malformed index catalog line in " + file.string()));
    }
    // The line holds kind, uniqueness, name, label or type, property; the definition takes them in
    // its own member order: name, edge flag, label, property, unique.
    return IndexDefinition{unescaped(fields[2]), fields[0] == "edge", unescaped(fields[3]),
                           unescaped(fields[4]), fields[1] == "unique"};
}

}  // namespace

Result<std::vector<IndexDefinition>> read_index_catalog(const std::filesystem::path& dir) {
    const auto file = dir / kIndexCatalogFile;
    std::error_code ec;
    // An error from exists also counts as no file, giving no definitions rather than a failure.
    if (!std::filesystem::exists(file, ec)) return std::vector<IndexDefinition>{};
    auto text = wal::read_whole_file(file);
    if (!text) return fail(text.error());
    std::vector<IndexDefinition> definitions;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == rest.npos ? std::string_view{} : rest.substr(end + 1);
        // Blank lines, including the empty piece after a final newline, are skipped; the first
        // malformed line fails the whole read.
        if (line.empty()) continue;
        auto definition = parse_line(line, file);
        if (!definition) return fail(definition.error());
        definitions.push_back(std::move(*definition));
    }
    return definitions;
}

Status remove_index_catalog_file(const std::filesystem::path& dir) {
    if (auto removed = wal::remove_file(dir / kIndexCatalogFile); !removed) return removed;
    return wal::sync_directory(dir);
}

}  // namespace korvane
