import { THEME_OPTIONS } from '../themes/themes';
import type { ThemeOption } from '../themes/themeTypes';
import { DEFAULT_USER_DATA_CONFIG_TEXT } from '../userData/defaultUserDataConfig';

export type SettingType = 'text' | 'number' | 'boolean' | 'dropdown' | 'color' | 'date' | 'blob';
export type SettingsSectionId = 'appearance' | 'startup' | 'prompts' | 'advanced' | 'devtools';

export interface SettingDefinition {
  label: string;
  description: string;
  type: SettingType;
  options?: readonly string[] | readonly ThemeOption[];
  form?: 'long' | 'short';
  default: string;
  pages: SettingsSectionId[];
  tags: string[];
}

export const SETTINGS_SECTIONS: readonly { id: SettingsSectionId; title: string }[] = [
  { id: 'appearance', title: 'Appearance' },
  { id: 'startup', title: 'Startup' },
  { id: 'prompts', title: 'Prompts' },
  { id: 'advanced', title: 'Advanced' },
  { id: 'devtools', title: 'Devtools' },
];

/** The preference keys the front end knows, in their fixed order (the order of every loaded list). */
export const SETTING_DEFINITIONS = {
  THEME: {
    label: "Theme",
    description:
      "Selects the overall look and color styling used by the application. Choose a theme that matches your environment (for example, a dark theme for low-light setups or a light theme for high-contrast readability). Changing this affects the visual presentation of the UI and does not change any underlying data or functionality.",
    type: "dropdown",
    options: THEME_OPTIONS,
    default: "tobik-blue-light",
    pages: ["appearance"],
    tags: ["appearance", "theme", "dark mode", "light mode", "colors", "style", "visual", "look"],
  },
  DATE_FORMAT: {
    label: "Date Format",
    description:
      "Controls how dates are displayed throughout the UI using a format pattern. Use common tokens such as YYYY for year, MM for month, and DD for day to match your preference (for example, YYYY-MM-DD or MM/DD/YYYY). This affects display only; it does not change the underlying stored timestamps.",
    type: "text",
    default: "YYYY-MM-DD",
    pages: ["appearance"],
    tags: ["appearance", "date", "format", "time", "display", "localization", "regional", "timestamp"],
  },
  LAUNCH_ON_STARTUP: {
    label: "Launch on Startup",
    description:
      "Automatically launches Kestrune when you sign into Windows. Use this if you want monitoring and tooling available as soon as you log in, without needing to start the app manually. Disable it if you only use the app occasionally or want to minimize startup programs.",
    type: "boolean",
    default: "false",
    pages: ["startup"],
    tags: ["startup", "launch", "autostart", "boot", "windows", "login", "automatic", "open"],
  },
  ALERT_LOOKBACK_MINUTES: {
    label: "Alert Lookback (min)",
    description:
      "Controls the time window (in minutes) used when searching for related alerts and log context. Increase this if you want summaries and investigations to include older events; decrease it if you want faster lookups and less historical noise. This affects how far back the app looks when building context, not how long data is stored on disk.",
    type: "number",
    default: "60",
    pages: ["advanced"],
    tags: ["advanced", "alerts", "notifications", "time", "history", "duration", "minutes", "lookback", "range"],
  },
  ALERT_MINIMUM_LEVEL: {
    label: "Alert Minimum Level",
    description:
      "Sets the lowest alert severity that will be shown in the UI. Choose Info to see everything, Warning to reduce noise, or Error to focus on the most critical items. This setting only changes what you see; it does not change what is collected or recorded.",
    type: "dropdown",
    options: ['info', 'warning', 'error'],
    default: "warning",
    pages: ["appearance"],
    tags: ["appearance", "alerts", "notifications", "severity", "filter", "warning", "error", "info", "level", "visibility"],
  },
  ALERT_WINDOW_LOCATION: {
    label: "Alert Window Location",
    description:
      "Chooses the screen corner where alert pop-ups appear. Pick a corner that does not cover the content you typically interact with (for example, bottom-left if you use the system tray heavily, or top-right if you focus on the main app). This only affects positioning of the notification window.",
    type: "dropdown",
    options: ['bottom-right', 'top-right', 'top-left', 'bottom-left'],
    default: "bottom-left",
    pages: ["appearance"],
    tags: ["appearance", "alerts", "notifications", "position", "location", "popup", "window", "corner", "display"],
  },
  ALERT_WINDOW_ON_TOP: {
    label: "Alert Window On Top",
    description:
      "Keeps alert pop-up windows above other windows so you do not miss important notifications. Enable this if you frequently multitask and alerts get hidden behind other apps. Disable it if you find pop-ups distracting or you prefer notifications to behave like normal windows.",
    type: "boolean",
    default: "false",
    pages: ["appearance"],
    tags: ["appearance", "alerts", "notifications", "always on top", "overlay", "focus", "window", "z-index", "priority"],
  },
  AUTO_CHECK_UPDATES: {
    label: "Auto Check Updates",
    description:
      "Automatically checks in the background for new versions of the application. This helps you stay current with fixes and improvements without needing to remember to check manually. If disabled, you will only learn about updates when you explicitly trigger a check.",
    type: "boolean",
    default: "true",
    pages: ["advanced"],
    tags: ["advanced", "updates", "automatic", "check", "version", "maintenance", "background", "upgrade"],
  },
  AUTO_INSTALL_UPDATES: {
    label: "Auto Install Updates",
    description:
      "When enabled, the app will download and install updates automatically once they are available. This can reduce downtime and ensure you get security and stability improvements quickly. Leave this off if you prefer to review release notes first or you need to control when changes are applied.",
    type: "boolean",
    default: "false",
    pages: ["advanced"],
    tags: ["advanced", "updates", "automatic", "install", "version", "maintenance", "upgrade", "patch"],
  },
  PREVIEW_MODE: {
    label: "Preview Mode",
    description:
      "Enables preview and experimental features that may not be fully polished. Turn this on if you want to test upcoming functionality and provide feedback. Leave it off for the most stable experience, especially in production or critical troubleshooting scenarios.",
    type: "boolean",
    default: "false",
    pages: ["devtools"],
    tags: ["devtools", "developer", "preview", "beta", "experimental", "features", "testing", "unstable"],
  },
  RETENTION_DAYS: {
    label: "Retention Days",
    description:
      "Defines how long (in days) the application keeps collected history before it is cleaned up. Increasing retention can help with longer investigations and trend analysis, but it may use more disk space over time. Decreasing retention reduces storage usage but limits how far back you can review history.",
    type: "number",
    default: "30",
    pages: ["advanced"],
    tags: ["advanced", "retention", "storage", "cleanup", "history", "data", "days", "expiration", "purge"],
  },
  ALWAYS_SHOW_TOBIK_PREVIEW: {
    label: "Always Show Tobik Preview",
    description:
      "Controls whether the assistant preview modal is always shown when asking Tobik for help, even if a preferred search endpoint is configured. Enabling this allows you to review and edit the query before it is sent, which can be useful for fine-tuning results or ensuring sensitive data is not shared. Disabling it will send queries directly to the preferred endpoint without confirmation.",
    type: "boolean",
    default: "true",
    pages: ["prompts", "advanced"],
    tags: ["advanced", "tobik", "assistant", "preview", "confirmation", "search", "endpoint"],
  },
  SEARCH_PROMPT_GENERIC: {
    label: "Search Prompt: Generic",
    description:
      "The default instruction template used for assistant responses when no specific prompt is defined for the current context. This serves as a fallback to ensure the assistant always has guidance on how to respond, but it can be overridden by more specific prompts for different data types or pages. Customize this to set the general tone and style of assistant interactions across the app.",
    type: "blob",
    form: "long",
    default: "Provide helpful and accurate information based on the user's query and the data provided. Focus on clear explanations, actionable advice, and user safety. If applicable, include step-by-step instructions or links to official documentation.",
    pages: ["prompts"],
    tags: ["prompts", "ai", "llm", "generic", "default", "search", "assistant", "tobik", "template", "customize"],
  },
  SEARCH_PROMPT_DATA_ALERT_LOGS: {
    label: "Search Prompt: Alert Logs",
    description:
      "Defines the instruction text given to the assistant when you ask it to explain or summarize alert logs. Editing this changes the tone, structure, and kinds of recommendations the assistant produces. Keep the prompt focused on safe, actionable guidance and avoid including sensitive data that should not be shared.",
    type: "blob",
    form: "long",
    default: "Analyze the selected alert log entries in straightforward terms. Highlight severity and probable causes, suggest ways to explore related events, and recommend up to 3 next steps. Include navigation tips or commands if useful. Maintain a supportive and clear tone.",
    pages: ["prompts"],
    tags: ["prompts", "ai", "llm", "alerts", "logs", "search", "assistant", "tobik", "template", "customize"],
  },
  SEARCH_PROMPT_DATA_DEVICE_DRIVERS: {
    label: "Search Prompt: Device Drivers",
    description:
      "Defines the assistant prompt used for driver and device troubleshooting. Adjust this if you want responses to be more concise, more technical, or more step-by-step. A good prompt should emphasize safe diagnostics first, then propose reversible actions before suggesting higher-impact changes.",
    type: "blob",
    form: "long",
    default: "Summarize the selected device driver(s) and their status in plain language. Briefly explain common causes for driver issues and list up to 5 practical troubleshooting steps (with commands or UI actions). Include links to official documentation if helpful. Keep it friendly and empowering.",
    pages: ["prompts"],
    tags: ["prompts", "ai", "llm", "drivers", "devices", "hardware", "search", "assistant", "tobik", "template", "customize"],
  },
  SEARCH_PROMPT_DATA_EVENT_LOGS: {
    label: "Search Prompt: Event Logs",
    description:
      "Defines the instruction template used when the assistant interprets Windows Event Logs. Editing this can change whether it prioritizes root-cause analysis, user education, or immediate next steps. Prefer language that asks for clear summaries and specific follow-up actions that are safe to perform.",
    type: "blob",
    form: "long",
    default: "Interpret the selected event log entries in simple terms. Point out severity and likely causes, suggest ways to investigate related events, and recommend up to 3 next steps. Include navigation tips or commands if useful. Stay supportive and clear.",
    pages: ["prompts"],
    tags: ["prompts", "ai", "llm", "events", "logs", "windows", "search", "assistant", "tobik", "template", "customize"],
  },
  SEARCH_PROMPT_DATA_PROCESS_INFO: {
    label: "Search Prompt: Process Info",
    description:
      "Defines the assistant prompt used when explaining running processes and their behavior. Customize this if you want stronger emphasis on safety checks (signs of malware), performance impact, or remediation steps. Keep guidance conservative and reversible, and prefer official references where possible.",
    type: "blob",
    form: "long",
    default: "Explain what the selected process does and how it usually behaves. List signs it might be unsafe or malfunctioning, and suggest up to 4 safe ways to investigate or fix it (with commands or actions). Add links to trusted sources if needed.",
    pages: ["prompts"],
    tags: ["prompts", "ai", "llm", "processes", "tasks", "running", "search", "assistant", "tobik", "template", "customize"],
  },
  SEARCH_PROMPT_DATA_SERVICE_INFO: {
    label: "Search Prompt: Service Info",
    description:
      "Defines the instruction template for assistant responses about Windows services. You can edit this to make responses more technical (startup types, dependencies) or more user-friendly (simple explanations and UI navigation). Prefer prompts that discourage disabling critical services without clear justification.",
    type: "blob",
    form: "long",
    default: "Describe the highlighted Windows service and its usual role. Note common reasons for problems and give up to 4 actionable troubleshooting steps (with commands or UI actions). Reference official guidance when possible.",
    pages: ["prompts"],
    tags: ["prompts", "ai", "llm", "services", "windows", "background", "search", "assistant", "tobik", "template", "customize"],
  },
  SEARCH_PROMPT_DATA_SOFTWARE_INFO: {
    label: "Search Prompt: Software Info",
    description:
      "Defines the assistant prompt used when summarizing installed software and recommending next actions. Editing this can change whether the assistant emphasizes update paths, known compatibility issues, or safe uninstall guidance. Avoid prompts that encourage risky downloads or unofficial installers.",
    type: "blob",
    form: "long",
    default: "Summarize the selected software and any known issues for its version. Suggest safe update or uninstall steps, and up to 3 practical actions (with links or commands). Focus on user safety and clarity.",
    pages: ["prompts"],
    tags: ["prompts", "ai", "llm", "software", "programs", "applications", "apps", "search", "assistant", "tobik", "template", "customize"],
  },
  SEARCH_PROMPT_DATA_STARTUP_APPS: {
    label: "Search Prompt: Startup Apps",
    description:
      "Defines how the assistant evaluates startup applications and explains their impact on boot performance. Customize this if you want stronger prioritization of performance tuning or more context about what each entry does. Good prompts should encourage reversible changes and clearly separate safe disables from entries that should be researched first.",
    type: "blob",
    form: "long",
    default: "Explain how each startup app affects boot time and performance. Point out safe candidates to disable and give step-by-step instructions to manage them. Suggest up to 3 clear actions and link to helpful guides.",
    pages: ["prompts"],
    tags: ["prompts", "ai", "llm", "startup", "boot", "autostart", "performance", "search", "assistant", "tobik", "template", "customize"],
  },
  SEARCH_PROMPT_DATA_TASK_INFO: {
    label: "Search Prompt: Task Info",
    description:
      "Defines the assistant prompt for scheduled task analysis and troubleshooting. Edit this if you want more emphasis on history, triggers, or practical diagnostics. Prefer prompts that ask for clear explanations and safe remediation steps before suggesting deletions or disabling system tasks.",
    type: "blob",
    form: "long",
    default: "Summarize the scheduled task's purpose and recent history. Note common failure causes and give up to 4 steps to diagnose or fix issues (with UI actions or commands). Add links to official documentation if useful.",
    pages: ["prompts"],
    tags: ["prompts", "ai", "llm", "tasks", "scheduled", "automation", "search", "assistant", "tobik", "template", "customize"],
  },
  SEARCH_PROMPT_TOOLBOX: {
    label: "Search Prompt: Toolbox",
    description:
      "Defines the instruction template for assistant responses about toolbox items. You can edit this to make responses more technical (implementation details, command syntax) or more user-friendly (simple explanations and use cases). Prefer prompts that clearly explain what the tool does and when to use it.",
    type: "blob",
    form: "long",
    default: "Describe the highlighted toolbox item, its purpose, and how it works. Suggest practical scenarios where it can be useful and provide clear instructions on how to execute it safely.",
    pages: ["prompts"],
    tags: ["prompts", "ai", "llm", "toolbox", "tools", "search", "assistant", "tobik", "template", "customize"],
  },
  SEARCH_PROMPT_ALERT_PAGE: {
    label: "Search Prompt: Alert Page",
    description:
      "Defines the instruction template for assistant responses on the alert page. This prompt shapes how the assistant analyzes and explains alerts, including severity, probable causes, and recommended next steps. Customize it to adjust the tone, depth of analysis, or focus on specific types of guidance.",
    type: "blob",
    form: "long",
    default: "Analyze the selected alert in clear terms. Highlight its severity and likely causes, suggest ways to investigate related events, and recommend up to 3 next steps. Include navigation tips or commands if useful. Stay supportive and clear.",
    pages: ["prompts"],
    tags: ["prompts", "ai", "llm", "alerts", "search", "assistant", "tobik", "template", "customize"],
  },
  USAGE_STATISTICS: {
    label: "Usage Statistics",
    description:
      "Controls whether the app sends anonymized usage and diagnostic statistics. This data helps improve features, stability, and performance over time by showing what is used and where issues may occur. Disable this if you prefer not to share telemetry, or enable it to support ongoing product improvements.",
    type: "boolean",
    default: "true",
    pages: ["advanced"],
    tags: ["advanced", "telemetry", "analytics", "privacy", "data", "anonymous", "tracking", "usage"],
  },
  SYS_USER_DATA_CONFIG: {
    label: "User Data Config",
    description:
      "Stores per-table user preferences such as visible columns, filters, and sort order as JSON. This is intended for advanced/devtools usage and makes it possible to persist detailed view configuration across sessions. If the UI looks \"stuck\" due to a bad config, resetting this value can restore default behavior.",
    type: "blob",
    form: "long",
    default: DEFAULT_USER_DATA_CONFIG_TEXT,
    pages: ["devtools"],
    tags: ["devtools", "developer", "data", "columns", "filters", "sorting", "configuration", "tables", "internal"],
  },
  TOOLBOX_PINNED: {
    label: "Toolbox: Pinned Tools",
    description:
      "JSON array of toolbox item ids which have been pinned by the user (for the Toolbox > Pinned tab). Stored as a JSON string (e.g. [\"id1\",\"id2\"]).",
    type: "blob",
    form: "short",
    default: "[]",
    pages: ["devtools"],
    tags: ["devtools", "toolbox", "pinned", "ui"],
  },
  PREF_SEARCH_ENDPOINT: {
    label: "Preferred Search Endpoint",
    description:
      "Specifies the user's preferred search endpoint for different types of queries. This setting allows advanced users to customize which APIs or services are used for various search operations within the app. The value is a JSON object mapping search types to endpoint identifiers, and editing it manually requires valid JSON format.",
    type: "blob",
    form: "long",
    default: "{}",
    pages: ["devtools"],
    tags: ["devtools", "developer", "search", "endpoints", "configuration", "json", "internal"],
  },
  SEARCH_ENDPOINTS: {
    label: "Search Endpoints",
    description:
      "Stores the mapping of search endpoints for different data types. This is used internally to determine which API endpoints to query for various search operations. Editing this manually requires valid JSON format and should be done with caution, as incorrect values may break search functionality.",
    type: "blob",
    form: "long",
    default: "{}",
    pages: ["devtools"],
    tags: ["devtools", "developer", "search", "endpoints", "configuration", "json", "internal"],
  },
} satisfies Record<string, SettingDefinition>;

export type SettingKey = keyof typeof SETTING_DEFINITIONS;
