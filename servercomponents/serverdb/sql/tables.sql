-- The voice-mail server's tables that both schema generations share (SQLite form).
-- Text columns compare without regard to case, as the server's default collation does, and refuse a
-- value longer than the column, as the server does. Object ids are texts.

CREATE TABLE Location (
    LocationObjectId nvarchar(64) NOT NULL PRIMARY KEY COLLATE NOCASE
        CONSTRAINT LocationObjectId_width CHECK (length(LocationObjectId) <= 64),
    Alias nvarchar(64) COLLATE NOCASE CONSTRAINT Alias_width CHECK (length(Alias) <= 64),
    DisplayName nvarchar(128) COLLATE NOCASE CONSTRAINT DisplayName_width CHECK (length(DisplayName) <= 128),
    -- 1: the primary location.
    Undeletable int NOT NULL DEFAULT 0
);

CREATE TABLE MailboxStore (
    MailboxStoreObjectId nvarchar(64) NOT NULL PRIMARY KEY COLLATE NOCASE
        CONSTRAINT MailboxStoreObjectId_width CHECK (length(MailboxStoreObjectId) <= 64),
    Alias nvarchar(64) COLLATE NOCASE CONSTRAINT Alias_width CHECK (length(Alias) <= 64),
    DirectoryId nvarchar(256) COLLATE NOCASE CONSTRAINT DirectoryId_width CHECK (length(DirectoryId) <= 256),
    MailDatabase nvarchar(256) COLLATE NOCASE CONSTRAINT MailDatabase_width CHECK (length(MailDatabase) <= 256),
    ServerName nvarchar(64) COLLATE NOCASE CONSTRAINT ServerName_width CHECK (length(ServerName) <= 64)
);

CREATE TABLE CallHandler (
    CallHandlerObjectID nvarchar(64) NOT NULL PRIMARY KEY COLLATE NOCASE
        CONSTRAINT CallHandlerObjectID_width CHECK (length(CallHandlerObjectID) <= 64),
    Alias nvarchar(64) COLLATE NOCASE CONSTRAINT Alias_width CHECK (length(Alias) <= 64),
    DisplayName nvarchar(128) COLLATE NOCASE CONSTRAINT DisplayName_width CHECK (length(DisplayName) <= 128),
    -- NULL: no extension.
    DTMFAccessID nvarchar(32) COLLATE NOCASE CONSTRAINT DTMFAccessID_width CHECK (length(DTMFAccessID) <= 32),
    LocationObjectId nvarchar(64) COLLATE NOCASE
        CONSTRAINT LocationObjectId_width CHECK (length(LocationObjectId) <= 64)
);

CREATE TABLE Subscriber (
    SubscriberObjectID nvarchar(64) NOT NULL PRIMARY KEY COLLATE NOCASE
        CONSTRAINT SubscriberObjectID_width CHECK (length(SubscriberObjectID) <= 64),
    DirectoryID nvarchar(256) COLLATE NOCASE CONSTRAINT DirectoryID_width CHECK (length(DirectoryID) <= 256),
    Alias nvarchar(64) NOT NULL COLLATE NOCASE CONSTRAINT Alias_width CHECK (length(Alias) <= 64),
    DisplayName nvarchar(128) COLLATE NOCASE CONSTRAINT DisplayName_width CHECK (length(DisplayName) <= 128),
    FirstName nvarchar(32) COLLATE NOCASE CONSTRAINT FirstName_width CHECK (length(FirstName) <= 32),
    LastName nvarchar(32) COLLATE NOCASE CONSTRAINT LastName_width CHECK (length(LastName) <= 32),
    -- 1 Exchange, 2 Internet, 5 AMIS, 7 Bridge, 8 VPIM; other values are the server's own kinds.
    SubscriberType smallint NOT NULL
        CONSTRAINT SubscriberType_range CHECK (SubscriberType BETWEEN -32768 AND 32767),
    LocationObjectId nvarchar(64) COLLATE NOCASE
        CONSTRAINT LocationObjectId_width CHECK (length(LocationObjectId) <= 64),
    RemoteAddress nvarchar(256) COLLATE NOCASE CONSTRAINT RemoteAddress_width CHECK (length(RemoteAddress) <= 256),
    CallHandlerObjectID nvarchar(64) COLLATE NOCASE
        CONSTRAINT CallHandlerObjectID_width CHECK (length(CallHandlerObjectID) <= 64),
    HomeServer nvarchar(256) COLLATE NOCASE CONSTRAINT HomeServer_width CHECK (length(HomeServer) <= 256),
    MailboxDN nvarchar(256) COLLATE NOCASE CONSTRAINT MailboxDN_width CHECK (length(MailboxDN) <= 256),
    -- 1: a real subscriber; 0: a row the server keeps for its own use.
    IsSubscriber int NOT NULL DEFAULT 1,
    MailboxStoreObjectId nvarchar(64) COLLATE NOCASE
        CONSTRAINT MailboxStoreObjectId_width CHECK (length(MailboxStoreObjectId) <= 64)
);

CREATE INDEX Subscriber_Alias ON Subscriber (Alias);
CREATE INDEX Subscriber_DirectoryID ON Subscriber (DirectoryID);
CREATE INDEX Subscriber_MailboxStoreObjectId ON Subscriber (MailboxStoreObjectId);
