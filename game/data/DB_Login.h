// The credentials for the ranking service: device identifier and service password, taken from
// the login identity record at creation and written back only by the Save calls.
#pragma once

#include <string>

class DataDravikManager;

class DB_Login {
public:
    static DB_Login* getInstance();

    DB_Login();                                  // reads DataDravikManager's record
    explicit DB_Login(DataDravikManager& store); // reads and saves through the given manager
    virtual ~DB_Login() = default;

    // False (out untouched) while the value is empty.
    bool GetUUID(std::string& out) const;
    bool GetPassword(std::string& out) const;

    void SetUUID(const std::string& uuid) { m_uuid = uuid; }
    void SetPassword(const std::string& password) { m_password = password; }

    // Copy the value into the record and save the record.
    bool SaveUUID();
    bool SavePassword();

    // From the record. An empty stored identifier is asked of the host (and kept in memory only).
    bool LoadUUID();
    bool LoadPassword();

private:
    DataDravikManager* m_store;
    std::string m_password;
    std::string m_uuid;
};
