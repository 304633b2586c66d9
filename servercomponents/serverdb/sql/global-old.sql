-- Older schema generation: plain tables only; the global subscriber list carries the extension.

CREATE TABLE GlobalSubscriber (
    SubscriberObjectID nvarchar(64) NOT NULL PRIMARY KEY COLLATE NOCASE
        CONSTRAINT SubscriberObjectID_width CHECK (length(SubscriberObjectID) <= 64),
    DirectoryID nvarchar(256) COLLATE NOCASE CONSTRAINT DirectoryID_width CHECK (length(DirectoryID) <= 256),
    Alias nvarchar(64) NOT NULL COLLATE NOCASE CONSTRAINT Alias_width CHECK (length(Alias) <= 64),
    DisplayName nvarchar(128) COLLATE NOCASE CONSTRAINT DisplayName_width CHECK (length(DisplayName) <= 128),
    FirstName nvarchar(32) COLLATE NOCASE CONSTRAINT FirstName_width CHECK (length(FirstName) <= 32),
    LastName nvarchar(32) COLLATE NOCASE CONSTRAINT LastName_width CHECK (length(LastName) <= 32),
    LocationObjectId nvarchar(64) COLLATE NOCASE
        CONSTRAINT LocationObjectId_width CHECK (length(LocationObjectId) <= 64),
    DtmfAccessId nvarchar(32) COLLATE NOCASE CONSTRAINT DtmfAccessId_width CHECK (length(DtmfAccessId) <= 32)
);

CREATE INDEX GlobalSubscriber_Alias ON GlobalSubscriber (Alias);
