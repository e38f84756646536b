#include "import/AnsiText.h"

#include <QByteArrayView>
#include <QStringDecoder>

namespace velmora {

QString ansiToText(std::string_view bytes)
{
    // A decoder keeps its converter's working state in itself even when stateless, so
    // threads that decode at once (the pattern import's scanning thread and the import's
    // own) each need one of their own.
    thread_local QStringDecoder decoder("windows-1252", QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    return decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

} // namespace velmora
