-- Newer schema generation: the program reads subscribers and call handlers through views, and the
-- global subscriber list no longer carries the extension.

CREATE TABLE GlobalSubscriber (
    SubscriberObjectID nvarchar(64) NOT NULL PRIMARY KEY COLLATE NOCASE
        CONSTRAINT SubscriberObjectID_width CHECK (length(SubscriberObjectID) <= 64),
    DirectoryID nvarchar(256) COLLATE NOCASE CONSTRAINT DirectoryID_width CHECK (length(DirectoryID) <= 256),
    Alias nvarchar(64) NOT NULL COLLATE NOCASE CONSTRAINT Alias_width CHECK (length(Alias) <= 64),
    DisplayName nvarchar(128) COLLATE NOCASE CONSTRAINT DisplayName_width CHECK (length(DisplayName) <= 128),
    FirstName nvarchar(32) COLLATE NOCASE CONSTRAINT FirstName_width CHECK (length(FirstName) <= 32),
    LastName nvarchar(32) COLLATE NOCASE CONSTRAINT LastName_width CHECK (length(LastName) <= 32),
    LocationObjectId nvarchar(64) COLLATE NOCASE
        CONSTRAINT LocationObjectId_width CHECK (length(LocationObjectId) <= 64)
);

CREATE INDEX GlobalSubscriber_Alias ON GlobalSubscriber (Alias);

CREATE VIEW vw_Subscriber AS
    SELECT SubscriberObjectID, DirectoryID, Alias, DisplayName, FirstName, LastName, SubscriberType,
           LocationObjectId, RemoteAddress, CallHandlerObjectID, HomeServer, MailboxDN, IsSubscriber,
           MailboxStoreObjectId
    FROM Subscriber;

CREATE VIEW vw_CallHandler AS
    SELECT CallHandlerObjectID, Alias, DisplayName, DTMFAccessID, LocationObjectId
    FROM CallHandler;

CREATE VIEW vw_Subscriber_Global AS
    SELECT SubscriberObjectID, DirectoryID, Alias, DisplayName, FirstName, LastName, LocationObjectId
    FROM GlobalSubscriber;
