/*
 * Gives mediainfo names it can take and puts the real ones back into its report. PassFile picks
 * the name and may open a descriptor, which must stay open while mediainfo uses the path.
 * RestoreFileNames needs the same FileArgument list afterwards, since it finds the sections to
 * change by comparing passed with the report.
 */
#include "file_arguments.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/text_helpers.h"

namespace korvane::mediainfo {

FileArgument PassFile(const std::string& given, std::string& error) {
    FileArgument file{given, given, -1};
    if (!korvane::IsUtf8(given)) {
        // Not inherited: mediainfo opens it again through our /proc entry.
        file.descriptor = ::open(given.c_str(), O_RDONLY | O_CLOEXEC);
        if (file.descriptor < 0) {
            error = "cannot open " + given + ": " + std::strerror(errno);
            file.passed.clear();
            return file;
        }
        file.passed =
            "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(file.descriptor);
    } else if (given.size() > 1 && given[0] == '-') {
        // A lone "-" does not get here and is passed on unchanged.
        file.passed = "./" + given;
    }
    return file;
}

namespace {

// "Name      : value" split into its name and value; false for other lines.
bool SplitProperty(std::string_view line, std::string_view& name, std::string_view& value) {
    // The first separator counts, so a value may itself contain " : ".
    const size_t colon = line.find(" : ");
    if (colon == std::string_view::npos) {
        return false;
    }
    name = line.substr(0, colon);
    while (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    value = line.substr(colon + 3);
    return true;
}

// Picks the part of real that belongs to a property; an empty result means that the line stays as
// it is. For /a/b.mkv, the four properties in the order below give /a/b.mkv, /a, b.mkv and b.
std::string_view Replaced(std::string_view name, const std::string& real) {
    const size_t slash = real.rfind('/');
    const std::string_view base = slash == std::string::npos
                                      ? std::string_view(real)
                                      : std::string_view(real).substr(slash + 1);
    if (name == "Complete name") {
        return real;
    }
    if (name == "Folder name") {
        // A bare name gives ".", and a file directly under the root gives "/" rather than an empty
        // text.
        return slash == std::string::npos
                   ? std::string_view(".")
                   : std::string_view(real).substr(0, slash == 0 ? 1 : slash);
    }
    if (name == "File name extension") {
        return base;
    }
    if (name == "File name") {
        const size_t dot = base.rfind('.');
        // A dot in first place starts a hidden name, not an extension, so .film stays whole.
        return dot == std::string_view::npos || dot == 0 ? base : base.substr(0, dot);
    }
    return {};
}

}  // namespace

std::string RestoreFileNames(std::string_view report, const std::vector<FileArgument>& files) {
    std::string out;
    out.reserve(report.size());
    const FileArgument* current = nullptr;  // the file whose section this is, if passed by /proc
    size_t start = 0;
    while (start < report.size()) {
        size_t end = report.find('\n', start);
        end = end == std::string_view::npos ? report.size() : end + 1;
        const std::string_view line = report.substr(start, end - start);
        start = end;
        std::string_view body = line;
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) {
            body.remove_suffix(1);
        }
        std::string_view name, value;
        if (!SplitProperty(body, name, value)) {
            out += line;
            continue;
        }
        if (name == "Complete name") {
            // Each "Complete name" opens a new section, so the previous file is forgotten even
            // when nothing matches; otherwise its name would be written into the section of a file
            // passed under its own name.
            current = nullptr;
            for (const FileArgument& file : files) {
                if (file.descriptor >= 0 && value == file.passed) {
                    current = &file;
                }
            }
        }
        if (current) {
            if (name == "FileExtension_Invalid") {
                continue;
            }
            if (const std::string_view real = Replaced(name, current->given); !real.empty()) {
                // value is a view into line, so the pointer difference is the width of name,
                // padding and separator, and keeping that part preserves the columns. The last
                // append brings back the line ending that body lost.
                out.append(line.substr(0, size_t(value.data() - line.data())));
                out.append(real);
                out.append(line.substr(body.size()));
                continue;
            }
        }
        out += line;
    }
    return out;
}

}  // namespace korvane::mediainfo
