# Build settings: addresses, keys and class names compiled into one generated header,
# <zindrel/Settings.h>. Override any of them with -D on the cmake command line.
set(ZINDREL_RANKING_URL "http://127.0.0.1:47800" CACHE STRING "Base address (scheme and host) of the ranking service")
set(ZINDREL_HOUSE_AD_URL "http://127.0.0.1:47800" CACHE STRING "Base address of the house-ad server")
set(ZINDREL_SITE_URL "https://zindrel.example" CACHE STRING "Base address of the maker's site")
set(ZINDREL_STORE_URL "https://zindrel.example/store/zindrel" CACHE STRING "Store page of the game")
set(ZINDREL_PRIVACY_URL "https://zindrel.example/privacy" CACHE STRING "Privacy policy page")
set(ZINDREL_SHARE_TITLE "ジンドレル" CACHE STRING "Game title in the share text")
set(ZINDREL_TWITTER_URL "https://zindrel.example/social/twitter" CACHE STRING "Maker's page on the first social network")
set(ZINDREL_INSTAGRAM_URL "https://zindrel.example/social/instagram" CACHE STRING "Maker's page on the second social network")
set(ZINDREL_FACEBOOK_URL "https://zindrel.example/social/facebook" CACHE STRING "Maker's page on the third social network")
set(ZINDREL_SAVE_KEY "qlwmeoprtz3k7hbvq2gxwlc0mbdtqhnp4jz6rkw1vepqmzt3lx8gwo5hbnrkqc2zv" CACHE STRING "Key text of the save files")
set(ZINDREL_SUBMIT_KEY_ADDEND "73519" CACHE STRING "Added to a score before it enters the submit key")
set(ZINDREL_HOST_CLASS "org/zindrel/app/ZindrelActivity" CACHE STRING "JNI name of the host activity class")
set(ZINDREL_HELPER_CLASS "org/zindrel/engine/ZenHelper" CACHE STRING "JNI name of the engine's Java helper class")

set(ZINDREL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Settings.h.in ${ZINDREL_GENERATED_DIR}/zindrel/Settings.h @ONLY)
