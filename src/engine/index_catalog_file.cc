#include "engine/index_catalog_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "wal/file_io.h"

namespace korvane {

namespace {

std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '%') out += "%25";
        else if (c == '\t') out += "%09";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    return out;
}

std::string unescaped(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const std::string_view code = text.substr(i, 3);
        if (code == "%25" || code == "%09" || code == "%0A") {
            out += code == "%25" ? '%' : code == "%09" ? '\t' : '\n';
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
    return IndexDefinition{unescaped(fields[2]), fields[0] == "edge", unescaped(fields[3]),
                           unescaped(fields[4]), fields[1] == "unique"};
}

}  // namespace

Result<std::vector<IndexDefinition>> read_index_catalog(const std::filesystem::path& dir) {
    const auto file = dir / kIndexCatalogFile;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::vector<IndexDefinition>{};
    auto text = wal::read_whole_file(file);
    if (!text) return fail(text.error());
    std::vector<IndexDefinition> definitions;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == rest.npos ? std::string_view{} : rest.substr(end + 1);
        if (line.empty()) continue;
        auto definition = parse_line(line, file);
        if (!definition) return fail(definition.error());
        definitions.push_back(std::move(*definition));
    }
    return definitions;
}

Status write_index_catalog(const std::filesystem::path& dir,
                           const std::vector<IndexDefinition>& definitions) {
    std::string text;
    for (const auto& d : definitions) {
        text += std::string(d.on_edges ? "edge" : "node") + "\t" + (d.unique ? "unique" : "plain") +
                "\t" + escaped(d.name) + "\t" + escaped(d.label) + "\t" + escaped(d.property) + "\n";
    }
    const auto file = dir / kIndexCatalogFile;
    const auto temporary = dir / (std::string(kIndexCatalogFile) + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(wal::io_error(errno, temporary));
    Status written = wal::write_all(fd, text, temporary);
    if (written) written = wal::sync_fd(fd, temporary);
    ::close(fd);
    if (!written) return written;
    if (::rename(temporary.c_str(), file.c_str()) != 0) return fail(wal::io_error(errno, file));
    return wal::sync_directory(dir);
}

}  // namespace korvane
