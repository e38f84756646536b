/*
 * Reads one pattern's pads by its UID, alone or with its name and a kind that says why there may
 * be none to draw.
 */
#include "catalog/StoredPads.h"

#include "catalog/Catalog.h"
#include "catalog/Statements.h"

namespace velmora {

std::optional<PadGeometry> storedPads(Catalog& catalog, int patternUID)
{
    if (!catalog.keepsPads())
        return std::nullopt;
    Statement& query = catalog.statement(sql::qPatternPads);
    // The statement is the catalog's, not this call's, so it is closed before new values are
    // bound.
    query.close();
    query.bind(QStringLiteral("PatternUID"), patternUID);
    query.open();
    if (!query.next()) {
        query.close();
        return std::nullopt;
    }
    const QByteArray stored = query.value(0).toByteArray();
    query.close();
    return decodePadGeometry(stored);
}

PatternDrawing patternDrawing(Catalog& catalog, int patternUID)
{
    PatternDrawing drawing;
    Statement& query = catalog.statement(catalog.keepsPads() ? sql::qPatternDrawing : sql::qPatternDrawingWithoutPads);
    query.close();
    query.bind(QStringLiteral("UID"), patternUID);
    query.open();
    if (query.next()) {
        drawing.name = query.value(1).toString();
        if (query.value(0).isNull()) {
            // Testing keepsPads() first means column 2 is read only from the statement that
            // selects pads.
            drawing.kind = PatternDrawing::Kind::Placeholder;
        } else if (!catalog.keepsPads() || query.value(2).isNull()) {
            drawing.kind = PatternDrawing::Kind::NotKept;
        } else {
            const QByteArray stored = query.value(2).toByteArray();
            // Closed before decoding, so a decode that throws leaves no query open; the close
            // below then serves the other outcomes.
            query.close();
            drawing.geometry = decodePadGeometry(stored);
            drawing.kind = PatternDrawing::Kind::Pads;
        }
    }
    query.close();
    return drawing;
}

} // namespace velmora
