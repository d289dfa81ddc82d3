# Sources compiled alone in unity builds, named by their folder and file (the end of their path,
# wherever the folder lives): each defines names of its own (helpers in unnamed namespaces, static
# functions, type aliases) that collide with those of another source of its library when the two
# share a compiler run.
set(SUITE_UNITY_ALONE
  basekit/jcode.cpp
  basekit/mimeheader.cpp
  commdlg/pagesetup.cpp
  controlkit/progress.cpp
  cryptkit/cast5.cpp
  cryptkit/digest.cpp
  controls/datetime.cpp
  controls/edit.cpp
  controls/listbox.cpp
  controls/toolbar.cpp
  controls/trackbar.cpp
  display/xdnd.cpp
  imm/imm.cpp
  jpegcodec/jpegcapacity.cpp
  jpegcodec/jpegstego.cpp
  kernel/files.cpp
  kernel/memory.cpp
  kernel/modules.cpp
  kernel/resources.cpp
  print/printdc.cpp
  session/registry.cpp
  user/icons.cpp
)
