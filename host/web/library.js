// Runtime functions SDL's browser code calls by name, which the linker would otherwise leave out;
// autoResumeAudioContext starts the sound at the first touch or key, as browsers require.
mergeInto(LibraryManager.library, {
  zen_page_keep__deps: ['$autoResumeAudioContext', '$dynCall'],
  zen_page_keep: function () {},
});
