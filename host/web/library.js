// Runtime functions SDL's browser code calls by name, which the linker would otherwise leave out.
mergeInto(LibraryManager.library, {
  zen_page_keep__deps: ['$autoResumeAudioContext', '$dynCall'],
  zen_page_keep: function () {},
});
