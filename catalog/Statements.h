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

// A pattern import deletes its library's rows, to which components may refer by UID. The
// references are remembered with the name of the pattern each named, per connection, and
// at the end of the import each names again the row of that name that the component
// import's lookup finds (see lookupOrInsert), or a placeholder made for it, with that
// row's type and pitch copied, as a re-import of its component library would leave it.
inline constexpr char qMakePatternReferences[] =
    "create temporary table if not exists PatternReferences ("
    "ComponentUID integer not null, OldPatternUID integer not null, PatternName varchar(50) not null)";

inline constexpr char qForgetPatternReferences[] =
    "delete from PatternReferences";

inline constexpr char qRememberPatternReferences[] =
    "insert into PatternReferences (ComponentUID, OldPatternUID, PatternName) "
    "select c.UID, p.UID, p.PatternName from Components c, Patterns p "
    "where p.LibraryUID = :LibraryUID and c.PatternUID = p.UID";

// Placeholders for the names no row holds any more, under UIDs from :FirstUID on.
inline constexpr char qPlaceholdersForPatternReferences[] =
    "insert into Patterns (UID, PatternName) "
    "select :FirstUID - 1 + row_number() over (order by n.PatternName), n.PatternName "
    "from (select distinct r.PatternName from PatternReferences r "
    "where not exists (select 1 from Patterns q where q.PatternName = r.PatternName)) n";

// Only a component that still names the deleted row is changed: one stored since names a
// row of this import already. A library imported again unchanged often gets its old UIDs
// back; its components are then left as they are rather than written again.
inline constexpr char qRenewPatternReferences[] =
    "update Components set PatternUID = n.UID, PatternType = n.PatternType, PitchInches = n.PitchInches "
    "from (select r.ComponentUID, r.OldPatternUID, p.UID, p.PatternType, p.PitchInches "
    "from PatternReferences r, Patterns p "
    "where p.UID = (select min(q.UID) from Patterns q where q.PatternName = r.PatternName)) n "
    "where Components.UID = n.ComponentUID and Components.PatternUID = n.OldPatternUID "
    "and (n.UID <> n.OldPatternUID or Components.PatternType is distinct from n.PatternType "
    "or Components.PitchInches is distinct from n.PitchInches)";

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
