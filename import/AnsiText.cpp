#include "import/AnsiText.h"

#include <QByteArrayView>
#include <QStringDecoder>

namespace velmora {

QString ansiToText(std::string_view bytes)
{
    // Stateless decoding, so one decoder serves every call.
    static QStringDecoder decoder("windows-1252", QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    return decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

} // namespace velmora
