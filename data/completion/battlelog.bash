# Bash completion for battlelog: its commands, their options and the names
# of the files they read. Installed as
# share/bash-completion/completions/battlelog.

# Each command and its options, as `battlelog --help` lists them (a test
# holds the two together): a new command or option is one more word here.
declare -gA _battlelog_options=(
    [json]=""
    [logfolder]=""
)
# The commands that read files or folders named after them.
declare -ga _battlelog_file_commands=(json)
# The values of options that take one, under "COMMAND OPTION".
declare -gA _battlelog_option_values=()

_battlelog() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        mapfile -t COMPREPLY < <(compgen -W "${!_battlelog_options[*]} --help --version" -- "$cur")
        return
    fi
    local command=${COMP_WORDS[1]}
    [[ -v _battlelog_options[$command] ]] || return
    local values=${_battlelog_option_values["$command $prev"]-}
    if [[ -n $values ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$values" -- "$cur")
    elif [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${_battlelog_options[$command]}" -- "$cur")
    elif [[ " ${_battlelog_file_commands[*]} " == *" $command "* ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}
complete -F _battlelog battlelog
