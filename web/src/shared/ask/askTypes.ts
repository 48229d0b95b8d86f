/** What a caller hands over: the item, the context that picks its prompt, and whether to skip the dialog. */
export interface AskTobikRequest {
  data?: object | string | null;
  contextKey?: string;
  bypass?: boolean;
}

/** One provider from the preference "SEARCH_ENDPOINTS". */
export interface SearchEndpoint {
  id: string;
  name: string;
  status: string;
  /** An address in which "{query}" marks where the request text goes. */
  urlTemplate: string;
}
