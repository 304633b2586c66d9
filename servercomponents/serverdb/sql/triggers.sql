-- The server keeps its global subscriber list in step with its own subscribers, so a moved
-- subscriber is known everywhere under its new identity.

CREATE TRIGGER Subscriber_identity_to_global
AFTER UPDATE OF DirectoryID, Alias, DisplayName, FirstName, LastName, LocationObjectId ON Subscriber
BEGIN
    UPDATE GlobalSubscriber
    SET DirectoryID = NEW.DirectoryID, Alias = NEW.Alias, DisplayName = NEW.DisplayName,
        FirstName = NEW.FirstName, LastName = NEW.LastName, LocationObjectId = NEW.LocationObjectId
    WHERE SubscriberObjectID = NEW.SubscriberObjectID;
END;
