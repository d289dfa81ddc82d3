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
  kernel/resupdate.cpp
  print/printdc.cpp
  session/registry.cpp
  user/icons.cpp
  pixfilters/morphology.cpp
  formatrouter/image_cache.cpp
  gifcodec/gifwrite.cpp
  iconcodec/iclfile.cpp
  hidecom/stegano.cpp
  picdialogs/printdlg.cpp
  picdialogs/tests/printdlg_test.cpp
  dialogs/itemlist_dlg.cpp
  dialogs/lockdlg.cpp
  dialogs/pathchange_dlg.cpp
  dialogs/preview.cpp
  dialogs/saverdlg.cpp
  gridwindow/gridresources.cpp
  properties/page_file.cpp
  properties/page_photo.cpp
  properties/page_thumb.cpp
  albumwindow/design_common.cpp
  albumwindow/design_page_album.cpp
  albumwindow/design_page_film.cpp
  dialogs/properties_dialog.cpp
  watermark/stego_dlg_embed.cpp
  watermark/stego_dlg_extract.cpp
  frames/frame_window.cpp
  albums/albumdoc.cpp
  dialogs/find_dlg_main.cpp
  dialogs/slidedlg.cpp
  input/input_mouse.cpp
  albumwindow/design_ini.cpp
  dialogs/find_dlg_pages.cpp
  dialogs/sort_dlg.cpp
  albumwindow/frame_api.cpp
  albumwindow/frame_commands.cpp
  albumwindow/frame_create.cpp
  properties/pending_edits.cpp
)

# Sources compiled alone by the form of their name: the resource tables of a library (each
# names its dialog templates, fonts and entry table alike) and generated data.
set(SUITE_UNITY_ALONE_PATTERNS "_resources\\.cpp$" "_data\\.cpp$")

# Targets compiled file by file: their sources are built on one pattern (each hiding method
# names its view of the context `View`, its picture and its helpers alike).
set(SUITE_UNITY_OFF pixhide)
