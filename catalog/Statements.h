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

// A pattern's pads and drill (catalog/PadGeometry), written with its row.
inline constexpr char qNewPatternPads[] =
    "insert into PatternPads (PatternUID, Geometry) values(:PatternUID, :Geometry)";

inline constexpr char qPatternPads[] =
    "select Geometry from PatternPads where PatternUID = :PatternUID";

// The check's library patterns without a pad line, and those with a pitch and kept pads.
inline constexpr char qPatternsWithoutPads[] =
    "select p.PatternName, f.FileName from Patterns p join PatternFileNames f on f.UID = p.LibraryUID "
    "where p.Pads = 0 order by p.UID";
inline constexpr char qPatternPitchesAndPads[] =
    "select p.PatternName, f.FileName, p.PitchInches, g.Geometry from Patterns p "
    "join PatternFileNames f on f.UID = p.LibraryUID join PatternPads g on g.PatternUID = p.UID "
    "where p.PitchInches > 0 order by p.UID";

// A pattern's library, name and pads for its preview: one row read by its key.
inline constexpr char qPatternDrawing[] =
    "select p.LibraryUID, p.PatternName, g.Geometry from Patterns p "
    "left join PatternPads g on g.PatternUID = p.UID where p.UID = :UID";
// The same in a catalog this user may only read, made before pads were kept.
inline constexpr char qPatternDrawingWithoutPads[] =
    "select LibraryUID, PatternName, null from Patterns where UID = :UID";

// How many components name a pattern, up to one more than patternUsesCounted, and the
// first of them with their library: read by the index of the patterns' uses, in the order
// they were imported. %1 is the pattern's UID (see patternUses()).
inline constexpr char qPatternUseCount[] =
    "select count(*) from (select 1 from Components where PatternUID = %1 limit 10001) u";
inline constexpr char qPatternUses[] =
    "select c.ComponentName, f.FileName from Components c join ComponentFileNames f on f.UID = c.LibraryUID "
    "where c.PatternUID = %1 order by c.PatternUID, c.UID limit 200";

inline constexpr char qUpdatePatternFileHint[] =
    "update PatternFileNames set VelmoraHint = :Hint where UID = :UID";

inline constexpr char qUpdatePatternFileVelmoraName[] =
    "update PatternFileNames set VelmoraName = :VelmoraName where UID = :UID";

inline constexpr char qEmptyComponentLibrary[] =
    "delete from Components where LibraryUID = :LibraryUID";

// A component's row, with copies of its pattern's type and pitch, which the component
// search filters on: written in one statement, since writing the row and changing it
// again costs the engine twice the work and a server a second round trip.
inline constexpr char qNewComponent[] =
    "insert into Components (ComponentName, DataSheetUID, Hash, LibraryUID, ManufacturerUID, PatternUID, "
    "PatternType, PitchInches, UID ) "
    "values(:ComponentName, :DataSheetUID, :Hash, :LibraryUID, :ManufacturerUID, :PatternUID, "
    "(select p.PatternType from Patterns p where p.UID = :PatternUID), "
    "(select p.PitchInches from Patterns p where p.UID = :PatternUID), :UID )";

// A component written in the open group under the UID its pattern's name had when the
// import last looked it up, a row another program has deleted or replaced since: the row
// names what the lookup finds now, with that row's type and pitch.
inline constexpr char qNameComponentPatternAgain[] =
    "update Components set PatternUID = :PatternUID, "
    "PatternType = (select p.PatternType from Patterns p where p.UID = :PatternUID), "
    "PitchInches = (select p.PitchInches from Patterns p where p.UID = :PatternUID) where UID = :UID";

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
// The import record: one row per library and kind (see ImportRecord.h).
inline constexpr char qRecordImportStart[] =
    "insert into ImportRecords (Kind, LibraryUID, ExportPath, ExportSize, ExportModified, ExportHash, StartedAt, "
    "UpdatedAt, EndedAt, Outcome, Message, RowsStored, Added, Removed, Changed, Unchanged, Host, ProcessID) "
    "values (:Kind, :LibraryUID, :ExportPath, :ExportSize, :ExportModified, null, :StartedAt, :StartedAt, null, "
    "'running', null, 0, null, null, null, null, :Host, :ProcessID) "
    "on conflict (Kind, LibraryUID) do update set ExportPath = excluded.ExportPath, ExportSize = excluded.ExportSize, "
    "ExportModified = excluded.ExportModified, ExportHash = null, StartedAt = excluded.StartedAt, "
    "UpdatedAt = excluded.UpdatedAt, EndedAt = null, Outcome = 'running', Message = null, RowsStored = 0, "
    "Added = null, Removed = null, Changed = null, Unchanged = null, Host = excluded.Host, "
    "ProcessID = excluded.ProcessID";

inline constexpr char qRecordImportProgress[] =
    "update ImportRecords set UpdatedAt = :UpdatedAt, RowsStored = :RowsStored "
    "where Kind = :Kind and LibraryUID = :LibraryUID";

inline constexpr char qRecordImportEnd[] =
    "update ImportRecords set UpdatedAt = :EndedAt, EndedAt = :EndedAt, Outcome = :Outcome, Message = :Message, "
    "RowsStored = :RowsStored, ExportHash = :ExportHash, Added = :Added, Removed = :Removed, Changed = :Changed, "
    "Unchanged = :Unchanged where Kind = :Kind and LibraryUID = :LibraryUID";

// The same for an end whose write failed with the connection and is made later: only while
// the record is still of that import.
inline constexpr char qRecordImportEndOfItsStart[] =
    "update ImportRecords set UpdatedAt = :EndedAt, EndedAt = :EndedAt, Outcome = :Outcome, Message = :Message, "
    "RowsStored = :RowsStored, ExportHash = :ExportHash, Added = :Added, Removed = :Removed, Changed = :Changed, "
    "Unchanged = :Unchanged where Kind = :Kind and LibraryUID = :LibraryUID and Outcome = 'running' "
    "and StartedAt = :StartedAt and ProcessID = :ProcessID";

// The rows the catalog holds of a library named by its file.
inline constexpr char qPatternRowsOfLibraryFile[] =
    "select count(*) from Patterns p join PatternFileNames f on f.UID = p.LibraryUID where f.FileName = :FileName";
inline constexpr char qComponentRowsOfLibraryFile[] =
    "select count(*) from Components c join ComponentFileNames f on f.UID = c.LibraryUID where f.FileName = :FileName";

inline constexpr char qImportRecords[] =
    "select Kind, LibraryUID, ExportPath, ExportSize, ExportModified, ExportHash, StartedAt, UpdatedAt, EndedAt, "
    "Outcome, Message, RowsStored, Added, Removed, Changed, Unchanged, Host, ProcessID from ImportRecords";

inline constexpr char qImportRecordOf[] =
    "select Kind, LibraryUID, ExportPath, ExportSize, ExportModified, ExportHash, StartedAt, UpdatedAt, EndedAt, "
    "Outcome, Message, RowsStored, Added, Removed, Changed, Unchanged, Host, ProcessID from ImportRecords "
    "where Kind = :Kind and LibraryUID = :LibraryUID";

inline constexpr char qForgetImportRecord[] =
    "delete from ImportRecords where Kind = :Kind and LibraryUID = :LibraryUID";

// What tells a search page that the catalog changed since it last read it (see
// catalogChangeStamp).
inline constexpr char qPartsChangeStamp[] =
    "select (select max(UID) from Patterns), (select max(UID) from Components), "
    "(select count(*) from PatternFileNames), (select max(UID) from PatternFileNames), "
    "(select count(*) from ComponentFileNames), (select max(UID) from ComponentFileNames)";
// The columns each write of a record changes, every record's in one text in the order of
// their keys: a write's time alone is no sign, since two writes may fall in one
// millisecond. One text a row, since reading a value costs more than joining it.
inline constexpr char qImportRecordsChangeStamp[] =
    "select StartedAt || UpdatedAt || Outcome || RowsStored from ImportRecords order by Kind, LibraryUID";

// The libraries of each kind with the rows each holds.
inline constexpr char qPatternLibraries[] =
    "select f.UID, f.FileName, f.VelmoraName, f.VelmoraHint, "
    "(select count(*) from Patterns p where p.LibraryUID = f.UID) as RowsHeld "
    "from PatternFileNames f order by f.UID";
inline constexpr char qComponentLibraries[] =
    "select f.UID, f.FileName, f.VelmoraName, f.VelmoraHint, "
    "(select count(*) from Components c where c.LibraryUID = f.UID) as RowsHeld "
    "from ComponentFileNames f order by f.UID";

// The catalog check (CatalogCheck.h). Every pattern of a name that two or more libraries
// hold, with its library file.
inline constexpr char qPatternsInSeveralLibraries[] =
    "select p.PatternName, p.Hash, f.FileName from Patterns p join PatternFileNames f on f.UID = p.LibraryUID "
    "where p.PatternName in (select PatternName from Patterns where LibraryUID is not null "
    "group by PatternName having count(distinct LibraryUID) > 1) "
    "order by p.PatternName, f.FileName";

// Components whose pattern row is a placeholder or no longer exists; the last column is 1
// where a library holds a pattern of the placeholder's name.
inline constexpr char qComponentsWithoutPattern[] =
    "select c.ComponentName, f.FileName, c.PatternUID, p.UID, p.PatternName, "
    "case when p.UID is not null and exists (select 1 from Patterns q where q.PatternName = p.PatternName "
    "and q.LibraryUID is not null) then 1 else 0 end as HeldByALibrary "
    "from Components c join ComponentFileNames f on f.UID = c.LibraryUID "
    "left join Patterns p on p.UID = c.PatternUID "
    "where c.PatternUID is not null and (p.UID is null or p.LibraryUID is null) "
    "order by f.FileName, c.ComponentName";

// Every datasheet, and every component that names one: the check resolves each datasheet
// once per library folder rather than once per component.
inline constexpr char qAllDatasheets[] = "select UID, DataSheetFileName from DataSheets";
inline constexpr char qComponentDatasheets[] =
    "select LibraryUID, DataSheetUID, ComponentName from Components where DataSheetUID is not null";

// Forgetting a library (ForgetLibrary.h): the library by UID or by file name, and its row.
inline constexpr char qPatternLibraryByUid[] = "select UID, FileName from PatternFileNames where UID = :UID";
inline constexpr char qPatternLibraryByFileName[] = "select UID, FileName from PatternFileNames where FileName = :FileName";
inline constexpr char qComponentLibraryByUid[] = "select UID, FileName from ComponentFileNames where UID = :UID";
inline constexpr char qComponentLibraryByFileName[] =
    "select UID, FileName from ComponentFileNames where FileName = :FileName";
inline constexpr char qPatternLibraryRowCount[] = "select count(*) from Patterns where LibraryUID = :LibraryUID";
inline constexpr char qComponentLibraryRowCount[] = "select count(*) from Components where LibraryUID = :LibraryUID";
inline constexpr char qDeletePatternLibrary[] = "delete from PatternFileNames where UID = :UID";
inline constexpr char qDeleteComponentLibrary[] = "delete from ComponentFileNames where UID = :UID";

// The rows a library holds before its import, for the import's change report.
inline constexpr char qPatternLibraryNamesAndHashes[] =
    "select UID, PatternName, Hash from Patterns where LibraryUID = :LibraryUID";
inline constexpr char qComponentLibraryNamesAndHashes[] =
    "select UID, ComponentName, Hash from Components where LibraryUID = :LibraryUID";

// A pattern import deletes its library's rows, to which components may refer by UID. The
// references are remembered with the name of the pattern each named, per connection, and
// at the end of the import each names again the row of that name that the component
// import's lookup finds (see Catalog::lookupQuery), or a placeholder made for it, with that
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

inline constexpr char qCountPatternReferences[] =
    "select count(*) from PatternReferences";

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
    "where p.UID = (select q.UID from Patterns q where q.PatternName = r.PatternName "
    "order by case when q.LibraryUID is null then 1 else 0 end, q.UID limit 1)) n "
    "where Components.UID = n.ComponentUID and Components.PatternUID = n.OldPatternUID "
    "and (n.UID <> n.OldPatternUID or Components.PatternType is distinct from n.PatternType "
    "or Components.PitchInches is distinct from n.PitchInches)";

// Placeholders (patterns of no library, made for a name no library holds) give way once a
// library holds their name: the components naming one take the library's row of that name
// that the lookup finds (see Catalog::lookupQuery), with its type and pitch, and the
// placeholder, named by none now, goes.
inline constexpr char qAnyPlaceholderHeldByALibrary[] =
    "select 1 from Patterns h where h.LibraryUID is null and exists (select 1 from Patterns q "
    "where q.PatternName = h.PatternName and q.LibraryUID is not null) limit 1";
inline constexpr char qNameLibraryPatternsForPlaceholders[] =
    "update Components set PatternUID = n.UID, PatternType = n.PatternType, PitchInches = n.PitchInches "
    "from (select h.UID as PlaceholderUID, p.UID, p.PatternType, p.PitchInches from Patterns h, Patterns p "
    "where h.LibraryUID is null and p.UID = (select q.UID from Patterns q where q.PatternName = h.PatternName "
    "and q.LibraryUID is not null order by q.UID limit 1)) n "
    "where Components.PatternUID = n.PlaceholderUID";
inline constexpr char qRemovePlaceholdersHeldByALibrary[] =
    "delete from Patterns where LibraryUID is null and exists (select 1 from Patterns q "
    "where q.PatternName = Patterns.PatternName and q.LibraryUID is not null)";
// A placeholder no component names any more (its components went with their library or
// its import) goes too.
inline constexpr char qAnyPlaceholder[] = "select 1 from Patterns where LibraryUID is null limit 1";
inline constexpr char qRemoveUnnamedPlaceholders[] =
    "delete from Patterns where LibraryUID is null and UID in (select h.UID from Patterns h "
    "left join Components c on c.PatternUID = h.UID where h.LibraryUID is null and c.UID is null)";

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

// The savepoint at the start of a group of rows, to which a failure goes back (see RowGroup).
inline constexpr char savepointRow[] = "savepoint velmora_row";
inline constexpr char rollbackToRow[] = "rollback to savepoint velmora_row";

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
inline constexpr char ImportRecords[] = "ImportRecords";
inline constexpr char PatternPads[] = "PatternPads";
// The connection's own list of the components a pattern import gives new rows.
inline constexpr char PatternReferences[] = "PatternReferences";
} // namespace velmora::tables
