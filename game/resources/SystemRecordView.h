// What the texture and sound helpers read from the system record: the language, the game kind
// and the two volumes.
#pragma once

[[nodiscard]] int SystemRecordLang();
[[nodiscard]] int SystemRecordGameKind();
[[nodiscard]] float SystemRecordVolumeSE();
[[nodiscard]] float SystemRecordVolumeBGM();
