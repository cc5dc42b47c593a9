/*
 * Turns a file's bytes into the content of a QTextDocument, and the document back into lines.
 * LoadRichText looks at the first five bytes to choose between the RTF reader and the plain-text
 * path. Plain text is split by SplitLines and decoded line by line as UTF-8. DocumentLines reads
 * the text back as one UTF-8 string per line.
 */
#include "RichText.h"

#include <QString>
#include <QTextDocument>

namespace platform {

bool LooksLikeRtf(std::string_view bytes)
{
    // substr stops at the end, so input shorter than five bytes compares unequal; the match is
    // case-sensitive.
    return bytes.substr(0, 5) == "{\\rtf";
}

void LoadRichText(QTextDocument& document, std::string_view bytes)
{
    if (LooksLikeRtf(bytes))
        LoadRtf(document, bytes);
    else
        LoadPlainText(document, bytes);
}

void LoadPlainText(QTextDocument& document, std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    bool first = true;
    // Rejoining the split lines with LF turns CR LF and lone CR breaks into LF, and a trailing
    // break adds no empty last line: "a\r\nb\r\n" becomes "a\nb".
    for (const std::string& line : SplitLines(bytes)) {
        if (!first)
            text += QLatin1Char('\n');
        first = false;
        text += QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    }
    document.setPlainText(text);
    document.clearUndoRedoStacks();
}

std::vector<std::string> SplitLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    size_t at = 0;
    while (at < bytes.size()) {
        const char c = bytes[at];
        if (c != '\r' && c != '\n') {
            ++at;
            continue;
        }
        lines.emplace_back(bytes.substr(start, at - start));
        // CR LF counts as one break, while any other CR is a break of its own: "a\r\r\nb" gives
        // "a", "" and "b".
        at += (c == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') ? 2 : 1;
        start = at;
    }
    // When the bytes end in a break, start equals the size and no line is added.
    if (start < bytes.size())
        lines.emplace_back(bytes.substr(start));
    return lines;
}

std::vector<std::string> DocumentLines(const QTextDocument& document)
{
    std::vector<std::string> lines;
    // An empty document gives no lines, where splitting its empty text would give one empty line.
    if (document.isEmpty())
        return lines;
    // toPlainText gives paragraphs and line breaks both as LF.
    const QStringList parts = document.toPlainText().split(QLatin1Char('\n'));
    lines.reserve(static_cast<size_t>(parts.size()));
    for (const QString& part : parts)
        lines.push_back(part.toStdString());
    return lines;
}

}  // namespace platform
