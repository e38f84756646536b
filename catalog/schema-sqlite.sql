-- The catalog's six tables and its import record. SQLite keeps no declared widths, so
-- each text column of the six rejects a longer value by a named check.
create table PatternFileNames (
    UID integer not null primary key,
    FileName varchar(127) not null constraint "FileName is longer than 127 characters" check (length(FileName) <= 127),
    VelmoraName varchar(50) constraint "VelmoraName is longer than 50 characters" check (length(VelmoraName) <= 50),
    VelmoraHint varchar(127) constraint "VelmoraHint is longer than 127 characters" check (length(VelmoraHint) <= 127)
);
create index PatternFileNames_FileName on PatternFileNames (FileName);

create table Patterns (
    UID integer not null primary key,
    LibraryUID integer,
    PatternName varchar(50) not null constraint "PatternName is longer than 50 characters" check (length(PatternName) <= 50),
    PatternType varchar(1) constraint "PatternType is longer than 1 character" check (length(PatternType) <= 1),
    Pads integer,
    PitchInches double precision,
    Hash integer,
    -- The name as the name-piece filter compares it, upper-cased once when the row is
    -- written rather than on every row of every search (see Dialect::translate). Written
    -- by the program with the row, not generated: SQLite reads no column of a query from
    -- an index once the query names a generated column, and the search's count is read
    -- from one. The triggers mend a row written without it (by an earlier version).
    UpperPatternName text
);
create trigger Patterns_UpperPatternName_Insert after insert on Patterns
    when new.UpperPatternName is not upper(new.PatternName)
begin
    update Patterns set UpperPatternName = upper(new.PatternName) where UID = new.UID;
end;
create trigger Patterns_UpperPatternName_Update after update of PatternName, UpperPatternName on Patterns
    when new.UpperPatternName is not upper(new.PatternName)
begin
    update Patterns set UpperPatternName = upper(new.PatternName) where UID = new.UID;
end;
-- The pattern search reads its count from this index alone, whatever it filters by: the
-- join column and every filtered column, the name upper-cased as the name piece is looked
-- for in it (an index on the expression upper(PatternName) would hold the same values, but
-- SQLite computes an expression again for every row). It also serves the import's delete
-- by LibraryUID. The name as it is, last, which every order sorts by, lets the first rows
-- of a part under any order, and the least name of a part, be found without reading the
-- table: "sot" by pads at a million rows took 57 ms without it and 42 with it, for 3-4 % of
-- the pattern import's rate.
create index Patterns_Search on Patterns (LibraryUID, UpperPatternName, PatternType, PitchInches, Pads, PatternName);
-- The orders by name and by hash code (the page's first order), read from the top or the
-- bottom without a sort. After their order's columns they hold the join column and every
-- filtered column: the rows a search under the order passes over while it looks for the
-- next the filter takes, and the rows counted on the way to a row far down (a moved scroll
-- bar, the current row found again), are judged from the index alone, never read from the
-- table one by one, which took a second for a rare name piece. The other orders sort: an
-- import commits its rows every few milliseconds, and each page of an index that a
-- group's rows land on is written again with its commit; with the names spread, an index
-- of each further order made an import about a third slower, and all four together three
-- to five times as slow.
create index Patterns_PatternName on Patterns (PatternName, UID, LibraryUID, UpperPatternName, PatternType, PitchInches, Pads);
create index Patterns_Hash on Patterns (Hash, PatternName, UID, LibraryUID, UpperPatternName, PatternType, PitchInches, Pads);

-- A name piece of three or more characters that few rows hold is looked up in the
-- trigrams of the upper-cased name (Dialect.cpp says when): at a million rows "BGA101"
-- (157 rows) was counted in 2 ms rather than 47, for 23 MB and 7 s to build. Its content
-- is the table's own column, stored once; the triggers keep it current with every row
-- written, so that a row is found as soon as its group commits. A row is indexed while
-- its upper-cased name is what it should be: one written without it is indexed when the
-- trigger above mends it, and a 'delete' always names what was indexed. No positions
-- (detail=none): the search's own test decides each candidate.
create virtual table Patterns_NameTrigrams using fts5(UpperPatternName, content='Patterns', content_rowid='UID',
    tokenize='trigram case_sensitive 1', detail=none);
create trigger Patterns_NameTrigrams_Insert after insert on Patterns
    when new.UpperPatternName is upper(new.PatternName)
begin
    insert into Patterns_NameTrigrams (rowid, UpperPatternName) values (new.UID, new.UpperPatternName);
end;
create trigger Patterns_NameTrigrams_Update after update of PatternName, UpperPatternName on Patterns
begin
    insert into Patterns_NameTrigrams (Patterns_NameTrigrams, rowid, UpperPatternName)
        select 'delete', old.UID, old.UpperPatternName where old.UpperPatternName is upper(old.PatternName);
    insert into Patterns_NameTrigrams (rowid, UpperPatternName)
        select new.UID, new.UpperPatternName where new.UpperPatternName is upper(new.PatternName);
end;
create trigger Patterns_NameTrigrams_Delete after delete on Patterns
    when old.UpperPatternName is upper(old.PatternName)
begin
    insert into Patterns_NameTrigrams (Patterns_NameTrigrams, rowid, UpperPatternName) values ('delete', old.UID, old.UpperPatternName);
end;

-- Each pattern's pads and drill in the compact form of catalog/PadGeometry, apart from
-- the pattern's row so that the searches read rows no wider for them. A pattern imported
-- before pads were kept has none. The rows go with their pattern, however it is deleted.
create table PatternPads (
    PatternUID integer not null primary key,
    Geometry blob not null
);
create trigger PatternPads_PatternDeleted after delete on Patterns
begin
    delete from PatternPads where PatternUID = old.UID;
end;

create table ComponentFileNames (
    UID integer not null primary key,
    FileName varchar(127) not null constraint "FileName is longer than 127 characters" check (length(FileName) <= 127),
    VelmoraName varchar(50) constraint "VelmoraName is longer than 50 characters" check (length(VelmoraName) <= 50),
    VelmoraHint varchar(50) constraint "VelmoraHint is longer than 50 characters" check (length(VelmoraHint) <= 50)
);
create index ComponentFileNames_FileName on ComponentFileNames (FileName);

create table Components (
    UID integer not null primary key,
    LibraryUID integer not null,
    ComponentName varchar(50) not null constraint "ComponentName is longer than 50 characters" check (length(ComponentName) <= 50),
    Hash integer not null,
    PatternUID integer,
    ManufacturerUID integer,
    DataSheetUID integer,
    PatternType varchar(1) constraint "PatternType is longer than 1 character" check (length(PatternType) <= 1),
    PitchInches double precision,
    -- The name as the name-piece filters compare it, kept as UpperPatternName is.
    UpperComponentName text
);
create trigger Components_UpperComponentName_Insert after insert on Components
    when new.UpperComponentName is not upper(new.ComponentName)
begin
    update Components set UpperComponentName = upper(new.ComponentName) where UID = new.UID;
end;
create trigger Components_UpperComponentName_Update after update of ComponentName, UpperComponentName on Components
    when new.UpperComponentName is not upper(new.ComponentName)
begin
    update Components set UpperComponentName = upper(new.ComponentName) where UID = new.UID;
end;
-- The component search reads its count from this index alone: the join column and every
-- filtered column. It also serves the import's delete by LibraryUID.
create index Components_Search on Components (LibraryUID, UpperComponentName, PatternType, PitchInches);
-- The component page's orders by hash code and by name, read from the top without a sort;
-- each holds every filtered column after its order's, as the pattern page's do.
create index Components_Hash on Components (Hash, UID, LibraryUID, UpperComponentName, PatternType, PitchInches);
create index Components_ComponentName on Components (ComponentName, UID, LibraryUID, UpperComponentName, PatternType, PitchInches);
-- Where a pattern is used: the pattern page's count and list of its components, and the
-- components a library's import or forgetting must point elsewhere.
create index Components_PatternUID on Components (PatternUID);

-- The component name's trigrams, kept as the pattern name's are.
create virtual table Components_NameTrigrams using fts5(UpperComponentName, content='Components', content_rowid='UID',
    tokenize='trigram case_sensitive 1', detail=none);
create trigger Components_NameTrigrams_Insert after insert on Components
    when new.UpperComponentName is upper(new.ComponentName)
begin
    insert into Components_NameTrigrams (rowid, UpperComponentName) values (new.UID, new.UpperComponentName);
end;
create trigger Components_NameTrigrams_Update after update of ComponentName, UpperComponentName on Components
begin
    insert into Components_NameTrigrams (Components_NameTrigrams, rowid, UpperComponentName)
        select 'delete', old.UID, old.UpperComponentName where old.UpperComponentName is upper(old.ComponentName);
    insert into Components_NameTrigrams (rowid, UpperComponentName)
        select new.UID, new.UpperComponentName where new.UpperComponentName is upper(new.ComponentName);
end;
create trigger Components_NameTrigrams_Delete after delete on Components
    when old.UpperComponentName is upper(old.ComponentName)
begin
    insert into Components_NameTrigrams (Components_NameTrigrams, rowid, UpperComponentName) values ('delete', old.UID, old.UpperComponentName);
end;

create table Manufacturers (
    UID integer not null primary key,
    ManufacturerName varchar(127) not null constraint "ManufacturerName is longer than 127 characters" check (length(ManufacturerName) <= 127)
);
create index Manufacturers_ManufacturerName on Manufacturers (ManufacturerName);

create table DataSheets (
    UID integer not null primary key,
    DataSheetFileName varchar(127) not null constraint "DataSheetFileName is longer than 127 characters" check (length(DataSheetFileName) <= 127)
);
create index DataSheets_DataSheetFileName on DataSheets (DataSheetFileName);

-- One row per library and kind: the export its last import read, when that import started,
-- last showed life and ended, how it ended, the rows it stored and what it changed. An
-- import writes it as it starts and as it ends, so that an import that never ended (the
-- program was killed) still shows as one.
create table ImportRecords (
    Kind varchar(10) not null,
    LibraryUID integer not null,
    ExportPath text not null,
    ExportSize bigint,
    ExportModified varchar(30),
    ExportHash varchar(64),
    StartedAt varchar(30) not null,
    UpdatedAt varchar(30) not null,
    EndedAt varchar(30),
    Outcome varchar(10) not null,
    Message text,
    RowsStored integer not null,
    Added integer,
    Removed integer,
    Changed integer,
    Unchanged integer,
    Host text,
    ProcessID bigint,
    primary key (Kind, LibraryUID)
);
