/*
 * Keeps working copies of the two credentials apart from the stored record. The constructor fills
 * them from the record, the setters change only the copies, and a Save call puts one copy into the
 * record before saving it.
 */
#include "data/DB_Login.h"

#include "data/DataDravikManager.h"
#include "data/SecretText.h"
#include "engine/Log.h"
#include "platform/NativeControllerJni.h"

DB_Login* DB_Login::getInstance()
{
    static DB_Login instance;
    return &instance;
}

DB_Login::DB_Login() : DB_Login(*DataDravikManager::getInstance()) {}

DB_Login::DB_Login(DataDravikManager& store) : m_store(&store)
{
    LoadPassword();
    LoadUUID();
}

bool DB_Login::GetUUID(std::string& out) const
{
    if (m_uuid.empty()) {
        return false;
    }
    out = m_uuid;
    return true;
}

bool DB_Login::GetPassword(std::string& out) const
{
    if (m_password.empty()) {
        return false;
    }
    out = m_password;
    return true;
}

bool DB_Login::SaveUUID()
{
    m_store->getData().uuid = m_uuid;
    m_store->Save();
    return true;
}

bool DB_Login::SavePassword()
{
    m_store->getData().password = m_password;
    m_store->Save();
    return true;
}

bool DB_Login::LoadUUID()
{
    m_uuid = m_store->getData().uuid;
    if (m_uuid.empty()) {
        // Only an empty record leads to the host. The value is not put into the record here, so
        // without SaveUUID the next start asks again.
        m_uuid = NativeControllerJni::dravikUUID();
        // The identifier is masked before it reaches the log.
        zen::log("uuid = %s", SecretText::MaskIdentifier(m_uuid).c_str());
    }
    return !m_uuid.empty();
}

bool DB_Login::LoadPassword()
{
    m_password = m_store->getData().password;
    return !m_password.empty();
}
