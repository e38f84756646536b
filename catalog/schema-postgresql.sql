-- The catalog's six tables, its import record, and system.Columns as the statements
-- expect it: the engine's own column descriptions, matched without regard to case.
create extension if not exists citext;
-- Trigram indexes, which serve a name piece of three or more characters (the dialect writes
-- its containment test as the like that they serve). A trusted extension: the catalog's
-- owner may create it without being a superuser.
create extension if not exists pg_trgm;

create table PatternFileNames (
    UID integer not null primary key,
    FileName varchar(127) not null,
    VelmoraName varchar(50),
    VelmoraHint varchar(127)
);
create index PatternFileNames_FileName on PatternFileNames (FileName);

create table Patterns (
    UID integer not null primary key,
    LibraryUID integer,
    PatternName varchar(50) not null,
    PatternType varchar(1),
    Pads integer,
    PitchInches double precision,
    Hash integer
);
create index Patterns_LibraryUID on Patterns (LibraryUID);
-- Over the name upper-cased a to z only, as the dialect writes upper(PatternName).
create index Patterns_NameTrigrams on Patterns using gin (upper(PatternName collate "C") gin_trgm_ops);
-- The pattern page's orders, read from the top or the bottom without a sort.
create index Patterns_PatternName on Patterns (PatternName, UID);
create index Patterns_Hash on Patterns (Hash, PatternName, UID);
create index Patterns_Pads on Patterns (Pads, PatternType, PatternName, UID);
create index Patterns_PitchInches on Patterns (PitchInches, PatternName, UID);
create index Patterns_PatternType on Patterns (PatternType, PatternName, UID);

-- Each pattern's pads and drill in the compact form of catalog/PadGeometry, apart from
-- the pattern's row so that the searches read rows no wider for them. A pattern imported
-- before pads were kept has none. The rule deletes them with their pattern, in the same
-- statement, however the pattern is deleted.
create table PatternPads (
    PatternUID integer not null primary key,
    Geometry bytea not null
);
create rule PatternPads_PatternDeleted as on delete to Patterns
    do also delete from PatternPads where PatternUID = old.UID;

create table ComponentFileNames (
    UID integer not null primary key,
    FileName varchar(127) not null,
    VelmoraName varchar(50),
    VelmoraHint varchar(50)
);
create index ComponentFileNames_FileName on ComponentFileNames (FileName);

create table Components (
    UID integer not null primary key,
    LibraryUID integer not null,
    ComponentName varchar(50) not null,
    Hash integer not null,
    PatternUID integer,
    ManufacturerUID integer,
    DataSheetUID integer,
    PatternType varchar(1),
    PitchInches double precision,
    -- The name as the name-piece filters compare it, upper-cased (a to z only, as the
    -- typed text is) once when the row is written rather than on every row of every
    -- search (see Dialect::translate).
    UpperComponentName text generated always as (upper(ComponentName collate "C")) stored
);
create index Components_LibraryUID on Components (LibraryUID);
create index Components_NameTrigrams on Components using gin (UpperComponentName gin_trgm_ops);
-- The component page's orders by hash code and by name, read from the top without a sort.
create index Components_Hash on Components (Hash, UID);
create index Components_ComponentName on Components (ComponentName, UID);
-- Where a pattern is used: the pattern page's count and list of its components (first
-- by UID, read in the index's order), and the components a library's import or
-- forgetting must point elsewhere.
create index Components_PatternUID on Components (PatternUID, UID);

create table Manufacturers (
    UID integer not null primary key,
    ManufacturerName varchar(127) not null
);
create index Manufacturers_ManufacturerName on Manufacturers (ManufacturerName);

create table DataSheets (
    UID integer not null primary key,
    DataSheetFileName varchar(127) not null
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

create schema if not exists system;
-- Read from pg_catalog, not information_schema.columns: the component import asks for a
-- width at every datasheet, and the information_schema view costs a third of a
-- millisecond a call. The schema's tables are picked by number before any name is
-- compared without regard to case.
create or replace view system.Columns as
    select a.attname::citext as Name,
           c.relname::citext as Parent,
           (case when a.atttypid in ('varchar'::regtype, 'bpchar'::regtype) and a.atttypmod > 4
                 then a.atttypmod - 4 else 0 end)::integer as Field_Length
    from pg_catalog.pg_class c
    join pg_catalog.pg_attribute a on a.attrelid = c.oid
    where c.relnamespace = (select n.oid from pg_catalog.pg_namespace n where n.nspname = current_schema())
      and c.relkind in ('r', 'v', 'f', 'p')
      and a.attnum > 0
      and not a.attisdropped;
