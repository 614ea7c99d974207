/*
 * Reads the record straight into m_data at construction; changes made through getData() reach the
 * file only when Save() runs.
 */
#include "data/DataDravikManager.h"

#include "data/MessagepackUtil.h"
#include "data/SaveDirectory.h"

DataDravikManager::DataDravikManager()
{
    load();
}

void DataDravikManager::load()
{
    MessagepackUtil<DataDravik>::LoadSaved(kFileName, m_data);
}

bool DataDravikManager::Save()
{
    return MessagepackUtil<DataDravik>::Save(m_data, SaveDirectory::Writable() + kFileName);
}
