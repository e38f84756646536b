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
    Hash integer
);
-- The pattern search reads its count from this index alone, whatever it filters by: the
-- join column and every filtered column, the name upper-cased as the name piece is looked
-- for in it. It also serves the import's delete by LibraryUID. Every further index costs
-- the import a page written per stored pattern, so the page's orders other than by name
-- and by UID sort.
create index Patterns_Search on Patterns (LibraryUID, upper(PatternName), PatternType, PitchInches, Pads);
create index Patterns_PatternName on Patterns (PatternName);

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
    -- The name as the name-piece filters compare it, upper-cased once when the row is
    -- written rather than on every row of every search (see Dialect::translate).
    UpperComponentName text generated always as (upper(ComponentName)) stored
);
create index Components_LibraryUID on Components (LibraryUID);
-- The component page's orders by hash code and by name, read from the top without a sort.
create index Components_Hash on Components (Hash, UID);
create index Components_ComponentName on Components (ComponentName, UID);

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
