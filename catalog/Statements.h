#pragma once

// The fixed statements of the catalog, written once here and prepared once per connection.
// The engine dialect may rewrite a text before it is prepared, never its meaning.
namespace velmora::sql {

inline constexpr char qFieldWidth[] =
    "select Field_Length as FieldWidth from system.Columns "
    "where Name = :FieldName and Parent = :TableName";

inline constexpr char qEmptyPatternLibrary[] =
    "delete from Patterns where LibraryUID = :LibraryUID";

inline constexpr char qNewPattern[] =
    "insert into Patterns (Hash, LibraryUID, Pads, PatternName, PatternType, PitchInches, UID ) "
    "values(:Hash, :LibraryUID, :Pads, :PatternName, :PatternType, :PitchInches, :UID )";

inline constexpr char qUpdatePatternFileHint[] =
    "update PatternFileNames set VelmoraHint = :Hint where UID = :UID";

inline constexpr char qUpdatePatternFileVelmoraName[] =
    "update PatternFileNames set VelmoraName = :VelmoraName where UID = :UID";

inline constexpr char qEmptyComponentLibrary[] =
    "delete from Components where LibraryUID = :LibraryUID";

inline constexpr char qNewComponent[] =
    "insert into Components (ComponentName, DataSheetUID, Hash, LibraryUID, ManufacturerUID, PatternUID, UID ) "
    "values(:ComponentName, :DataSheetUID, :Hash, :LibraryUID, :ManufacturerUID, :PatternUID, :UID )";

inline constexpr char qPatternInfoToComponent[] =
    "update Components set PatternType = p.PatternType, PitchInches = p.PitchInches "
    "from Patterns p where Components.UID = :UID and p.UID = Components.PatternUID";

inline constexpr char qUpdateComponentFileHint[] =
    "update ComponentFileNames set VelmoraHint = :Hint where UID = :UID";

inline constexpr char qUpdateComponentFileVelmoraName[] =
    "update ComponentFileNames set VelmoraName = :VelmoraName where UID = :UID";

inline constexpr char qDataSheets[] =
    "select DataSheetFileName from DataSheets where UID = :UID";

inline constexpr char qPatternName[] =
    "select PatternName from Patterns where UID = :UID";

inline constexpr char qManufacturers[] =
    "select ManufacturerName from Manufacturers where UID = :UID";

inline constexpr char qComponentLibraryOfFile[] =
    "select UID from ComponentFileNames where FileName = :FileName";

// Texts of the two generic statements; the table and column are checked identifiers.
inline constexpr char lastUidPrefix[] = "select max(UID) from ";

// The SQLite engine's transaction statements, kept prepared (see SqliteDialect). The write
// lock is taken at the start, so that no other program writes between a next-UID read
// and the insert that uses it.
inline constexpr char beginForWriting[] = "begin immediate";
// A read transaction: its snapshot is taken at its first read and kept until it ends.
inline constexpr char beginForReading[] = "begin deferred";
inline constexpr char commitTransaction[] = "commit";
inline constexpr char rollbackTransaction[] = "rollback";

// The PostgreSQL engine's lock on one table's UIDs, held until the transaction ends.
inline constexpr char lockTableUids[] = "select pg_advisory_xact_lock(hashtext('velmora.' || :TableName))";
// The PostgreSQL engine's read transaction: every statement sees the snapshot of the first.
// Run as written, first in the transaction: the server cannot prepare it.
inline constexpr char readFromOneSnapshot[] = "set transaction isolation level repeatable read, read only";


// The PostgreSQL engine's session lock on one library's import (see Dialect::tryLockImport);
// its two keys are apart from the one-key locks above.
inline constexpr char tryLockLibraryImport[] =
    "select pg_try_advisory_lock(hashtext('velmora.import.' || :TableName), :UID)";
inline constexpr char unlockLibraryImport[] =
    "select pg_advisory_unlock(hashtext('velmora.import.' || :TableName), :UID)";

// Rewrites a library's row as it stands: the write of the one durable commit that ends an
// import (see Catalog::makeDurable).
inline constexpr char touchRow[] = "update %1 set UID = UID where UID = :UID";

} // namespace velmora::sql

// Table and column names, as callers pass them to the catalog operations.
namespace velmora::tables {
inline constexpr char PatternFileNames[] = "PatternFileNames";
inline constexpr char Patterns[] = "Patterns";
inline constexpr char ComponentFileNames[] = "ComponentFileNames";
inline constexpr char Components[] = "Components";
inline constexpr char Manufacturers[] = "Manufacturers";
inline constexpr char DataSheets[] = "DataSheets";
} // namespace velmora::tables
