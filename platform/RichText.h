#pragma once
// Loading a rich-text box: a file's bytes become RTF when they start with "{\rtf", else plain
// text in the system code page (UTF-8 here). The RTF reader is our own and small: text runs,
// paragraphs, line breaks, tabs, bold, italic, underline, font size, the font and colour tables,
// \'hh and \uN escapes; other destinations are skipped. Malformed RTF shows what could be read.
#include <string>
#include <string_view>
#include <vector>

class QTextDocument;

namespace platform {

bool LooksLikeRtf(std::string_view bytes);

// Replaces the document's content by the bytes, as RTF or as plain text (see above).
void LoadRichText(QTextDocument& document, std::string_view bytes);
void LoadRtf(QTextDocument& document, std::string_view bytes);
void LoadPlainText(QTextDocument& document, std::string_view bytes);

// Lines split at CR LF, CR or LF; a break at the very end starts no further line.
std::vector<std::string> SplitLines(std::string_view bytes);

// The document's text, one entry per paragraph or line break, as UTF-8; none when empty.
std::vector<std::string> DocumentLines(const QTextDocument& document);

}  // namespace platform
