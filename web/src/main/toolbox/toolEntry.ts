/** One catalogue entry as get_all_toolbox_items serves it. */
export interface ToolEntry {
  id: string;
  title: string;
  category: string;
  description: string;
  type_: string;
  command: string;
  hidden: number;
}

/** What run_tool_command answers once the tool has started. */
export interface CommandOutput {
  stdout: string;
  stderr: string;
  exit_code: number;
}
