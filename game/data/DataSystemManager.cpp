#include "data/DataSystemManager.h"

#include "data/MessagepackUtil.h"
#include "data/SaveDirectory.h"

DataSystemManager::DataSystemManager()
{
    load();
}

void DataSystemManager::load()
{
    // The device language as the record was created with it; unless the saved language is to be
    // kept, it wins over whatever was saved, so the game follows the device at every start.
    const int systemLang = m_data.GetLang();
    MessagepackUtil<DataSystem>::LoadSaved(kFileName, m_data);
    if (m_data.useSavedLang == 0) {
        m_data.SetLang(systemLang);
    }
}

bool DataSystemManager::Save()
{
    return MessagepackUtil<DataSystem>::Save(m_data, SaveDirectory::Writable() + kFileName);
}
