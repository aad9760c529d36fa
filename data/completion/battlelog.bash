# Bash completion for battlelog: its commands, their options and the names
# of the files they read. Installed as
# share/bash-completion/completions/battlelog.

# Each command and its options, as `battlelog --help` lists them (a test
# holds the two together): a new command or option is one more word here.
declare -gA _battlelog_options=(
    [json]=""
    [list]="--recursive --sort --reverse --format --unique --names --no-cache"
    [stats]="--by --recursive --format --unique --ai --names --no-cache"
    [export]="--csv --sqlite --recursive --unique --names --no-cache"
    [ladder]="--recursive --names --since --until --format --no-cache"
    [player]="--recursive --names --format --no-cache"
    [balance]="--player --all --recursive --names --format --no-cache"
    [report]="--html --recursive --names --title --no-cache"
    [logfolder]=""
)
# The commands that read files or folders named after them.
declare -ga _battlelog_file_commands=(json list stats export report ladder player balance)
# The values of options that take one, under "COMMAND OPTION".
declare -gA _battlelog_option_values=(
    ["list --sort"]="date map type style host winner lasted file"
    ["list --format"]="table csv json"
    ["stats --by"]="player unit map style"
    ["stats --format"]="table csv json"
    ["ladder --format"]="table csv json"
    ["player --format"]="table json"
    ["balance --format"]="table json"
)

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
