#pragma once

// The fonts an MKV carries as attachments, taken out for a styled script (ASS or SSA) that the
// encoder draws from a file while it reads the tone-mapping decoder's pipe: the encoder never
// opens the MKV then, so it cannot find them there itself. They go into a folder of the job's
// own with names chosen here (never an attachment's own name), and only real font files stay.

#include <string>
#include <vector>

namespace korvane {

class Form1;

// The job's temp folder for the attached fonts ({workdir}/{fileprefix}{suffix}); the encoder
// stage looks for the same name.
inline constexpr char kAttachedFontsSuffix[] = ".fonts";

// ffprobe's listing of the source's attachments: their stream indexes, one a line.
std::vector<std::string> AttachmentListCommand(const std::string& ffprobe,
                                               const std::string& source);

// The stream indexes in that listing; lines that are not a plain number are left out.
std::vector<int> AttachmentStreams(const std::string& listing);

// The file an attachment is written to: {folder}/font-{stream}.ttf.
std::string AttachedFontFile(const std::string& folder, int stream);

// ffmpeg writing these attachments to AttachedFontFile, and nothing else: an output that takes
// no stream lets it end with success.
std::vector<std::string> AttachmentDumpCommand(const std::string& ffmpeg, const std::string& source,
                                               const std::string& folder,
                                               const std::vector<int>& streams);

// TrueType (1.0 or Apple's "true"), OpenType with CFF outlines or a collection, by the file's
// first bytes; the same fonts the AVCHD text track is drawn with.
bool LooksLikeFont(const std::string& firstbytes);

// Takes the source's font attachments into the job's fonts folder, for a styled script drawn
// from a file while the film is tone-mapped. A source without fonts leaves no folder. Fonts that
// cannot be taken are a warning, not a failure: the script is then drawn with the installed
// fonts. False once the job has ended (stopped).
bool takeattachedfonts(Form1& job);

}  // namespace korvane
