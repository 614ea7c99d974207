// System texts (loading, input placeholder).
#pragma once

#include "app/Singleton.h"
#include "localize/DictDataBase.h"

class DictSystem : public DictDataBase, public Singleton<DictSystem> {
public:
    static const sDictData m_info;

    DictSystem() = default;

    // A copy of the table; the argument is not used.
    sDictData GetDictdata(int n) override;
    using DictDataBase::GetDictdata;
};
