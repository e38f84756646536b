#include "import/AnsiText.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <algorithm>

namespace velmora {

QString ansiToText(std::string_view bytes)
{
    // A decoder keeps its converter's working state in itself even when stateless, so
    // threads that decode at once (the pattern import's scanning thread and the import's
    // own) each need one of their own.
    thread_local QStringDecoder decoder("windows-1252", QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    // The decoder counts in 32 bits and gives an empty text for a gigabyte; one byte is
    // one character, so pieces decode to the same text.
    constexpr std::size_t piece = std::size_t(1) << 26;
    if (bytes.size() <= piece)
        return decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    QString text;
    text.reserve(qsizetype(bytes.size()));
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        text += decoder.decode(QByteArrayView(bytes.data() + at, qsizetype(std::min(piece, bytes.size() - at))));
    return text;
}

} // namespace velmora
