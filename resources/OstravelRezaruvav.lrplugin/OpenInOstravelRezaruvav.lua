-- Opens the selected photos' original files in Ostravel Rezaruvav (a running program takes
-- them over). The files are passed as they are; the program never changes them.
local LrApplication = import 'LrApplication'
local LrTasks = import 'LrTasks'

local function quoted(path)
  return "'" .. string.gsub(path, "'", "'\\''") .. "'"
end

LrTasks.startAsyncTask(function()
  local photos = LrApplication.activeCatalog():getTargetPhotos()
  local command = 'quillmark'
  for _, photo in ipairs(photos) do
    command = command .. ' ' .. quoted(photo:getRawMetadata('path'))
  end
  if #photos > 0 then
    LrTasks.execute(command .. ' &')
  end
end)
