#!/usr/bin/env bash
# Runs the program under Xvfb on the sample chart and on a folder of camera samples and saves
# a PNG of the screen for each, and of the settings, histogram and export panels, the rename
# sheet, the open panel, the bookmarks window, the help window and the Preferences window on the
# chart (the export panel with the last export's tags and an application to open the result
# with), then of the batch window, its Choose Files panel with the open options and the job queue
# window, of a marked strip and of the thumbnail pane with its header band, of the Settings menu
# on a raw with an unsaved edit and of its RAW Processing popup,
# then of the info panel, the Settings menu's dialogs, the help's keys page, the
# acknowledgements and the About panel, and of the info panel on a JPEG exiftool tagged with
# exposure, lens and GPS values: build/screenshots/*.png,
# docs/image-window.png, docs/settings-panel.png, docs/histogram-panel.png,
# docs/export-panel.png and docs/batch-window.png (the ones the README shows). Uses the test
# build (scripts/test.sh makes it) unless QUILLMARK is set.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${QUILLMARK:-build/test/app/quillmark}
samples=${SAMPLES:-../shared/samples}
out=build/screenshots
settle=${SETTLE_SECONDS:-12}
# The X server and the screen grabber are needed only here, not by the build or the tests.
./scripts/install-deps.sh xvfb imagemagick xdotool
[ -x "$program" ] || { echo "screenshots.sh: $program is not built"; exit 1; }
mkdir -p "$out" docs

# A private home, so the shots never depend on (or change) the user's preferences.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# Copies of the samples: the window saves each image's settings beside it.
mkdir "$home/samples"
cp "$samples/colorchart.dng" "$home/samples/"
cp -r "$samples/camera" "$home/samples/camera"
chmod -R u+w "$home/samples"
samples=$home/samples

# Preferences of the private home; the shots of the settings panes are taken without the
# sharpening warning, which would cover them.
preferences() {  # extra plist entries
  mkdir -p "$home/config/Ostravel Rezaruvav"
  cat >"$home/config/Ostravel Rezaruvav/Preferences.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>dontShowSharpenWarning</key><true/>$1</dict></plist>
PLIST
}

shoot() {  # name, paths...
  local name=$1; shift
  local display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp &
  local xvfb=$!
  sleep 1
  DISPLAY=$display HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data \
    ASAN_OPTIONS=detect_leaks=0 "$program" "$@" &
  local app=$!
  sleep "$settle"
  DISPLAY=$display import -window root "$out/$name.png"
  # The settings panel, a window of its own titled "Settings", opens with the first image.
  DISPLAY=$display import -window Settings "$out/$name-settings.png" 2>/dev/null ||
    echo "no settings panel on $name"
  # The Detail, Lens, Mono and Out panes of the settings panel on the chart, each chosen with a
  # click on its tab (x in the panel's tab bar, whose tabs keep their order and titles).
  if [ "$name" = colorchart ]; then
    local panel
    panel=$(DISPLAY=$display xdotool search --name "^Settings$" | head -1)
    for pane in detail:250 lens:368 mono:423 out:463; do
      [ -n "$panel" ] && DISPLAY=$display timeout 10 xdotool mousemove --window "$panel" \
        "${pane#*:}" 78 click 1 || true
      sleep 2
      DISPLAY=$display import -window Settings "$out/$name-settings-${pane%%:*}.png" 2>/dev/null ||
        echo "no ${pane%%:*} pane on $name"
    done
  fi
  # The histogram panel opens with the window (it is registered as open).
  DISPLAY=$display import -window Histogram "$out/$name-histogram.png" 2>/dev/null ||
    echo "no histogram panel on $name"
  # The export panel on the chart, opened with its key on the image window ("NAME @ SCALE").
  local window=""
  [ "$name" != camera-folder ] && window=$(DISPLAY=$display xdotool search --name " @ " | head -1)
  if [ -n "$window" ] && [ "$name" = colorchart ]; then
    DISPLAY=$display timeout 10 xdotool windowfocus "$window" key ctrl+e || true
    sleep 3
    DISPLAY=$display import -window Export "$out/$name-export.png" 2>/dev/null ||
      echo "no export panel on $name"
    # The rename sheet, from the File menu (Alt+F, R) once the export panel is closed.
    DISPLAY=$display timeout 10 xdotool key Escape sleep 1 windowfocus "$window" key alt+f \
      sleep 1 key r || true
    sleep 2
    DISPLAY=$display import -window Rename "$out/$name-rename.png" 2>/dev/null ||
      echo "no rename sheet on $name"
    # The open panel with its options (Ctrl+O); then a bookmark of the chart's folder (Ctrl+D,
    # Return keeps the folder's name) in the bookmarks window (Ctrl+Shift+B).
    DISPLAY=$display timeout 10 xdotool key Escape sleep 1 windowfocus "$window" key ctrl+o || true
    sleep 3
    DISPLAY=$display import -window Open "$out/$name-open.png" 2>/dev/null ||
      echo "no open panel on $name"
    DISPLAY=$display timeout 15 xdotool key Escape sleep 1 windowfocus "$window" key ctrl+d \
      sleep 2 key Return sleep 1 windowfocus "$window" key ctrl+shift+b || true
    sleep 2
    DISPLAY=$display import -window Bookmarks "$out/$name-bookmarks.png" 2>/dev/null ||
      echo "no bookmarks window on $name"
    # Help for the settings panel's shown pane (Ctrl+? on the panel), then the Preferences
    # window (Ctrl+, on the image window).
    DISPLAY=$display timeout 10 xdotool key Escape sleep 1 search --name "^Settings$" \
      windowfocus key ctrl+question || true
    sleep 2
    DISPLAY=$display import -window "Ostravel Rezaruvav Help" "$out/$name-help.png" \
      2>/dev/null || echo "no help window on $name"
    DISPLAY=$display timeout 10 xdotool windowfocus "$window" key ctrl+comma || true
    sleep 2
    DISPLAY=$display import -window Preferences "$out/$name-preferences.png" 2>/dev/null ||
      echo "no preferences window on $name"
    # The toolbar's customisation dialog, the View menu's last item (x 97 in the menu bar; the
    # toolbar's own Customize item is in its overflow at this width), with the image window
    # raised above the Preferences window.
    # The grab gives up rather than wait for a missing window.
    DISPLAY=$display timeout 10 xdotool windowraise "$window" windowfocus "$window" sleep 1 \
      mousemove --window "$window" 97 8 click 1 sleep 1 key Up Return || true
    sleep 2
    DISPLAY=$display timeout 10 import -window "Customize Toolbar" \
      "$out/$name-customize-toolbar.png" 2>/dev/null ||
      echo "no toolbar customisation dialog on $name"
  fi
  # The batch window reopens as it was left (registered as open); an export OK'd with Return
  # lists its job in the job queue window while it develops.
  if [ -n "$window" ] && [ "$name" = batch ]; then
    # Without a window manager the image window, mapped later, covers it until raised.
    DISPLAY=$display timeout 10 xdotool search --name "^Batch$" windowraise || true
    sleep 1
    DISPLAY=$display import -window Batch "$out/batch-window.png" 2>/dev/null ||
      echo "no batch window"
    # Choose Files (Alt+C) with its options shown.
    DISPLAY=$display timeout 10 xdotool search --name "^Batch$" windowfocus key alt+c || true
    sleep 3
    DISPLAY=$display import -window Choose "$out/batch-choose-files.png" 2>/dev/null ||
      echo "no choose files panel"
    DISPLAY=$display timeout 10 xdotool key Escape || true
    sleep 1
    DISPLAY=$display timeout 10 xdotool windowfocus "$window" key ctrl+e || true
    sleep 3
    DISPLAY=$display timeout 10 xdotool search --name "^Export$" windowfocus key Return || true
    sleep 0.3
    DISPLAY=$display timeout 10 xdotool search --name "^Job Queue$" windowraise || true
    DISPLAY=$display import -window "Job Queue" "$out/job-queue.png" 2>/dev/null ||
      echo "no job queue window"
  fi
  # Shots of their own for a run, by its name (functions below, at the end of the list).
  if declare -F "more_shots_${name//-/_}" >/dev/null; then "more_shots_${name//-/_}" "$display" "$window"; fi
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  echo "saved $out/$name.png"
}

# The export panel shows the tags of the last export and opens the result with an application
# of the private home's desktop.
mkdir -p "$home/data/applications"
printf '[Desktop Entry]\nType=Application\nName=Image Viewer\nExec=true %%f\nMimeType=image/tiff;\n' \
  >"$home/data/applications/image-viewer.desktop"
open_with="<key>openWithApps</key><dict><key>Image Viewer</key>"
open_with+="<string>$home/data/applications/image-viewer.desktop</string></dict>"
open_with+="<key>openWithAppSelected</key><string>Image Viewer</string>"
open_with+="<key>openWithAppEnabled</key><true/>"
preferences "<key>lastExportTagNames</key><array><string>Client</string><string>Final</string></array>$open_with"
shoot colorchart "$samples/colorchart.dng"
preferences ""
shoot camera-folder "$samples/camera"
preferences "<key>batchWindowIsOpen</key><true/><key>OpenPanelAccessoryViewDisclosedBatch</key><true/>"
# A copy, so that the export the shot queues is written beside it, in the private home.
cp "$samples/colorchart.dng" "$home/colorchart.dng"
shoot batch "$home/colorchart.dng"
cp "$out/colorchart.png" docs/image-window.png
cp "$out/colorchart-settings.png" docs/settings-panel.png
cp "$out/colorchart-histogram.png" docs/histogram-panel.png
cp "$out/colorchart-export.png" docs/export-panel.png
cp "$out/batch-window.png" docs/batch-window.png

# The camera folder's strip marked as a user would: three stars on every image (Ctrl+A, then
# Ctrl+Alt+3), all their settings saved (Ctrl+Alt+S: the saved badge), then the colour labels
# 1-5 on the first five images from the Marks menu (Alt+M; its seventh item holds the current
# image's labels: the edited badge) and check marks on the first and
# third; the preview zoomed out once (Ctrl+-) on a mid grey with its outline and drop shadow.
more_shots_marked_strip() {  # display, image window
  local display=$1 window=${2:-} label
  [ -n "$window" ] || { echo "no image window for the marked strip"; return; }
  DISPLAY=$display timeout 10 xdotool windowraise "$window" windowfocus "$window" sleep 1 \
    key ctrl+a sleep 0.5 key ctrl+alt+3 sleep 0.5 key ctrl+alt+s sleep 0.5 key ctrl+Home || true
  sleep 1
  for label in 1 2 3 4 5; do
    DISPLAY=$display timeout 10 xdotool windowfocus "$window" key alt+m sleep 0.5 \
      key Down Down Down Down Down Down sleep 0.3 \
      key Right sleep 0.3 key $(printf 'Down %.0s' $(seq "$label")) Return sleep 0.5 || true
    case $label in 1 | 3) DISPLAY=$display xdotool key ctrl+k ;; esac
    sleep 0.5
    DISPLAY=$display timeout 10 xdotool key Right || true
  done
  DISPLAY=$display timeout 10 xdotool key ctrl+minus || true
  sleep 3
  DISPLAY=$display import -window root "$out/marked-strip.png"
  # The lower part of the image window: the preview's edge, the header band over the strip,
  # whose raws without a preview of their own show thumbnails developed for them, and the
  # information bar.
  DISPLAY=$display import -window "$window" "$home/marked-window.png" &&
    convert "$home/marked-window.png" -gravity South -crop x220+0+0 +repage \
      "$out/thumbnail-header.png" || echo "no thumbnail header"
}
preferences "<key>PreviewBackgroundGray</key><real>0.5</real><key>DrawPreviewBorder</key><true/>\
<key>DrawPreviewDropShadow</key><true/>"
# The camera samples that open, so that no alert takes the keys.
mkdir "$home/marked"
cp "$samples"/camera/* "$home/marked/"
rm "$home/marked/kodak_dc120_jpeg.kdc"
shoot marked-strip "$home/marked"

# A raw with an unsaved edit (three stars, Ctrl+3: the title's "*"): the Settings menu (Alt+S)
# with Save Image Settings on, then the Detail pane's RAW Processing popup opened with a click
# (x, y in the panel as for the pane tabs above) listing the sensor's methods.
more_shots_edited_raw() {  # display, image window
  local display=$1 window=${2:-} panel
  [ -n "$window" ] || { echo "no image window for the edited raw"; return; }
  DISPLAY=$display timeout 10 xdotool windowraise "$window" windowfocus "$window" sleep 1 \
    key ctrl+3 sleep 1 key alt+s || true
  sleep 2
  DISPLAY=$display import -window root "$out/settings-menu-edited.png"
  DISPLAY=$display timeout 10 xdotool key Escape || true
  panel=$(DISPLAY=$display xdotool search --name "^Settings$" | head -1)
  [ -n "$panel" ] || { echo "no settings panel for the demosaic popup"; return; }
  DISPLAY=$display timeout 10 xdotool windowraise "$panel" mousemove --window "$panel" 250 78 \
    click 1 sleep 2 mousemove --window "$panel" 341 728 click 1 || true
  sleep 2
  DISPLAY=$display import -window root "$out/demosaic-popup.png"
  DISPLAY=$display timeout 10 xdotool key Escape || true
}
preferences ""
shoot edited-raw "$samples/camera/canon_powershot_s40.crw"

# The application's windows: the info panel (registered as open), the dialogs of the Settings
# menu (Alt+S), and from the Help menu (Alt+H) the keys page of the help, the acknowledgements
# and the About panel.
more_shots_app_windows() {  # display, image window
  local display=$1 window=$2 shot key title file id
  # Without a window manager the image window, mapped later, covers the panel until raised.
  DISPLAY=$display timeout 10 xdotool search --name "^Info$" windowraise || true
  sleep 1
  DISPLAY=$display import -window Info "$out/info-panel.png" 2>/dev/null || echo "no info panel"
  for shot in "u:Copy Settings Subset:copy-settings-subset" "a:Save Settings Preset:save-settings-as" \
              "m:Make Camera Default:camera-default"; do
    IFS=: read -r key title file <<<"$shot"
    DISPLAY=$display timeout 10 xdotool windowfocus "$window" key alt+s sleep 1 key "$key" || true
    sleep 2
    DISPLAY=$display import -window "$title" "$out/$file.png" 2>/dev/null || echo "no $title"
    DISPLAY=$display timeout 10 xdotool key Escape || true
    sleep 1
  done
  for shot in "k:Ostravel Rezaruvav Help:help-keyboard-shortcuts" \
              "c:Acknowledgements:acknowledgements" "a:About Ostravel Rezaruvav:about"; do
    IFS=: read -r key title file <<<"$shot"
    DISPLAY=$display timeout 10 xdotool windowfocus "$window" key alt+h sleep 1 key "$key" || true
    # By the shown window's id: the program's hidden leader window bears its name too.
    id=$(DISPLAY=$display timeout 15 xdotool search --sync --onlyvisible --name "^$title" |
         tail -1 || true)
    sleep 1
    [ -n "$id" ] && DISPLAY=$display import -window "$id" "$out/$file.png" || echo "no $title"
  done
}
preferences "<key>infoPanelIsOpen</key><true/>"
shoot app-windows "$samples/colorchart.dng"

# A JPEG another program (exiftool) tagged with exposure, lens, date and position, in the info
# panel.
more_shots_tagged_photo() {  # display
  local display=$1
  DISPLAY=$display timeout 10 xdotool search --name "^Info$" windowraise || true
  sleep 1
  DISPLAY=$display import -window Info "$out/info-panel-tagged.png" 2>/dev/null ||
    echo "no info panel"
}
convert -size 640x400 gradient:gray20-gray80 "$home/tagged.jpg"
exiftool -q -overwrite_original -Make=Canon "-Model=Canon EOS 5D Mark IV" -ExposureTime=1/250 \
  -FNumber=5.6 -ISO=400 -FocalLength=35 "-DateTimeOriginal=2024:05:17 14:03:21" \
  "-LensModel=EF24-70mm f/2.8L II USM" -GPSLatitude=48.858222 -GPSLatitudeRef=N \
  -GPSLongitude=2.2945 -GPSLongitudeRef=E "$home/tagged.jpg"
shoot tagged-photo "$home/tagged.jpg"
