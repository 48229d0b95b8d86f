// The maker's pages that the application menu opens in the user's browser.
export const DOCUMENTATION_URL = 'https://kestrune.example/docs';
export const WEBSITE_URL = 'https://kestrune.example/';
