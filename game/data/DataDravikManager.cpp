#include "data/DataDravikManager.h"

#include "data/MessagepackUtil.h"
#include "data/SaveDirectory.h"

DataDravikManager::DataDravikManager()
{
    load();
}

void DataDravikManager::load()
{
    if (!MessagepackUtil<DataDravik>::Load(SaveDirectory::Writable() + kFileName, m_data)) {
        const std::string legacy = SaveDirectory::Legacy();
        if (!legacy.empty()) {
            MessagepackUtil<DataDravik>::Load(legacy + kFileName, m_data);
        }
    }
}

bool DataDravikManager::Save()
{
    return MessagepackUtil<DataDravik>::Save(m_data, SaveDirectory::Writable() + kFileName);
}
