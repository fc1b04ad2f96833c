# A program without its product folder: the box "Initialize Error" appears over the empty window;
# once it is dismissed, the window closes and the process ends with 0.
source "$(dirname "$0")/common.sh"

mkdir -p "$work/bare"
cp "$PROGRAM" "$work/bare/sorvelin"
start_program "$work/bare/sorvelin"
expect_failed_start
echo "no-configuration check passed"
