// Texts shown while the game talks to the ranking service.
#pragma once

#include "app/Singleton.h"
#include "localize/DictDataBase.h"

class DictDravik : public DictDataBase, public Singleton<DictDravik> {
public:
    static const sDictData m_info;

    DictDravik() = default;

    // A copy of the table; the argument is not used.
    sDictData GetDictdata(int n) override;
    using DictDataBase::GetDictdata;
};
