# A Sorvelin.ini that cannot be read whole (a folder, a FIFO nobody writes to, a link to an
# endless device) is a failed start: the box, then exit 0, never a hang or an abort.
source "$(dirname "$0")/common.sh"

mkdir -p "$work/product/Sorvelin"
cp "$PROGRAM" "$work/product/sorvelin"
configuration="$work/product/Sorvelin/Sorvelin.ini"
for kind in folder fifo endless; do
  rm -rf "$configuration"
  case "$kind" in
    folder) mkdir "$configuration" ;;
    fifo) mkfifo "$configuration" ;;
    endless) ln -s /dev/zero "$configuration" ;;
  esac
  start_program "$work/product/sorvelin"
  expect_failed_start
  echo "$kind: failed start"
done
echo "unreadable-configuration check passed"
