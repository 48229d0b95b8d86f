// The ask feature, for every window: mount AskTobikProvider once, place AskTobikButton on the items.
export { AskTobikButton } from './AskTobikButton';
export { AskTobikProvider, useAskTobik, type AskTobikValue } from './AskTobikProvider';
export type { AskTobikRequest, SearchEndpoint } from './askTypes';
