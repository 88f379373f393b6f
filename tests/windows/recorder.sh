#!/bin/sh
# Stands in for the mail program and the web browser that winebrowser would start: records the
# folder it was started in and its arguments, one line per start, and opens nothing.
printf '%s|%s\n' "$(pwd -P)" "$*" >>"$(dirname "$0")/recorder.log"
