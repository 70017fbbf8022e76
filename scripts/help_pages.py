#!/usr/bin/env python3
"""Writes the help pages that res/help does not hold by hand.

Every page of the page table (app/shell/help/HelpTableData.cpp) gets a page: the
hand-written ones are kept; the others are generated from what the program has for the
topic: the commands the command table leads there that run from a menu with a song open,
with their menu text and keys, as the program itself answers them. The help test
(ProgramHelpTest.EveryMappedPageExistsWithItsTitleAndListsWhatTheProgramDoes) writes that
answer to help_commands.tsv in its output folder and fails while a page says otherwise. A
topic the program has nothing of yet says so. Run it from the source tree's root:

    python3 scripts/help_pages.py build/dev/tests/app/shell/help_commands.tsv

The keyboard shortcuts page is written from help_keys.tsv beside it (the frame's
accelerator table as the program holds it: id, key, what the key does).
"""
import html
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HELP = os.path.join(ROOT, 'res', 'help')
MARK = '<meta name="generator" content="scripts/help_pages.py">'

# Titles of the pages whose names were cut to fit (the name is the title's start).
TITLES = {
    'Configuring_Your_Sound_Card': 'Configuring Your Sound Card',
    'Automatic_Scrolling_During_': 'Automatic Scrolling During Playback',
    'Correcting_the_Misalignment': 'Correcting the Misalignment of Notes and Beats',
    'Mouse_Mode_Buttons___Add,_S': 'Mouse Mode Buttons – Add, Select',
    'Next_Page_and_Previous_Page': 'Next Page and Previous Page Buttons',
    'Tip__Postpone_Doing_Page_La': 'Tip: Postpone Doing Page Layout',
    'Accidental_(Sharp,_Flat,_et': 'Accidental (Sharp, Flat, etc.)',
    'Understanding_Ports_and_Dev': 'Understanding Ports and Devices',
    'Tutorial__Open_File_on_Your': 'Tutorial: Open a File on Your Computer',
    'Testing_Playback_on_a_MIDI_': 'Testing Playback on a MIDI Device',
    'Showing_and_Hiding_Parts_of': 'Showing and Hiding Parts of the Window',
    'Creating_a_New_Configuratio': 'Creating a New Configuration',
    'Changing_the_Position_of_a_': 'Changing the Position of a Port or Device',
    'Specifying_the_Default_MIDI': 'Specifying the Default MIDI Output Device',
    'Managing_MIDI_Banks_and_Pat': 'Managing MIDI Banks and Patches',
    'Assigning_a_Bank_to_a_MIDI_': 'Assigning a Bank to a MIDI Device',
    'Specifying_Patch_Names_for_': 'Specifying Patch Names for a Bank',
    'Tuning_a_Device_to_Specific': 'Tuning a Device to Specific Channels',
    'Music_File_Formats_That_You': 'Music File Formats That You Can Open',
    'Recording_Indicator_in_the_': 'Recording Indicator in the Configuration Window',
    'Watching_Device_Activity_Wh': 'Watching Device Activity While Playing',
    'Managing_Alternative_MIDI_D': 'Managing Alternative MIDI Device Configurations',
    'Where_Are_All_of_the_Button': 'Where Are All of the Buttons?',
    'Selecting_and_Editing_Regio': 'Selecting and Editing Regions',
    'Importing_from_a_MIDI_Devic': 'Importing from a MIDI Device Description',
    'Importing_from_a_Cakewalk_I': 'Importing from a Cakewalk Instrument Definition',
    'Specifying_Properties_of_a_': 'Specifying Properties of a Device',
    'Re-Initializing_a_Configura': 'Re-Initializing a Configuration',
    'Specifying_a_General_MIDI_(': 'Specifying a General MIDI (GM) Device',
    'Exporting_to_a_MIDI_Device_': 'Exporting to a MIDI Device Description',
    'Creating_a_New_Song_from_th': 'Creating a New Song from the Keyboard',
    'Transcribing_MIDI_and_Recor': 'Transcribing MIDI and Recorded Music',
    'Changing_Object_Properties_': 'Changing Object Properties',
    'Specifying_Whether_a_Port_I': 'Specifying Whether a Port Is External',
    'Setting_the_Tempo_for_Recor': 'Setting the Tempo for Recording',
    'Executing_Commands_from_You': 'Executing Commands from Your Music Keyboard',
    'Navigating_Through_Tunewrig': 'Navigating Through Tunewright',
    'Setting_the_Focus_on_a_Trac': 'Setting the Focus on a Track',
    'Zoom-In_and_Zoom-Out_Button': 'Zoom-In and Zoom-Out Buttons',
    'Temporarily_Hiding_or_Perma': 'Temporarily Hiding or Permanently Deleting Tracks',
    'Tutorial__Split_Piano_Part_': 'Tutorial: Split a Piano Part into Two Hands',
    'Tutorial_on_Graphical_Music': 'Tutorial on Graphical Music Editing',
    'Changing_Only_the_As-Dureva': 'Changing Only the As-Durevad Notation',
    'Quillora_Tunewright_License': 'Quillora Tunewright License',
    'Adding_a_New_MIDI_Keyboard_': 'Adding a New MIDI Keyboard or Device',
    'Opening_a_MIDI_File_or_Kara': 'Opening a MIDI File or Karaoke File',
    'Navigating_through_Pages_of': 'Navigating through Pages of the Score',
    'Starting_and_Stopping_Playb': 'Starting and Stopping Playback',
    'The_Purpose_of_Quillora_Tun': 'The Purpose of Quillora Tunewright',
    'Searching_and_Downloading_M': 'Searching and Downloading MIDI Files',
    'Using_Step-Time_Recording_a': 'Using Step-Time Recording and Entry',
    'Assigning_Device_Names_That': 'Assigning Device Names That Describe Your Setup',
    'Using_Menus_(But_Not_Too_Mu': 'Using Menus (But Not Too Much)',
    'Practicing_Music_with_Accom': 'Practicing Music with Accompaniment',
    'Specifying_the_Initial_Web_': 'Specifying the Initial Web Page',
    'Playing_Along_with_Your_MID': 'Playing Along with Your MIDI Keyboard',
    'Downloading_MIDI_Files_and_': 'Downloading MIDI Files and Zip Files',
    'Automatic_Playing_of_Notes_': 'Automatic Playing of Notes as You Edit',
    'Highlighting_Active_Notes_a': 'Highlighting Active Notes and Measures',
    'Viewing_and_Adjusting_the_T': 'Viewing and Adjusting the Tempo',
    'Changing_the_Song_Position_': 'Changing the Song Position',
    'Adding_Objects_Using_Palett': 'Adding Objects Using Palettes',
    'Adjusting_Per-Track_Volume_': 'Adjusting Per-Track Volume',
    'Playback_Channels_in_the_MI': 'Playback Channels in the MIDI Device Configuration',
    'Adjusting_Volume_of_Select_': 'Adjusting Volume of Select Notes',
    'Changing_the_Shape_and_Exte': 'Changing the Shape and Extent of Objects',
    'Who_Needs_Quillora_Tunewrig': 'Who Needs Quillora Tunewright?',
    'Parts_of_the_Tunewright_Win': 'Parts of the Tunewright Window',
    'Inserting_a_Sound_Change_in': 'Inserting a Sound Change in a Track',
    'How_to_Save_Effort_if_You_R': 'How to Save Effort if You Record Your Own Music',
    'Exchanging_Device_Descripti': 'Exchanging Device Descriptions',
    'Using_the_MIDI_Device_Confi': 'Using the MIDI Device Configuration Window',
    'Controlling_Tunewright_From': 'Controlling Tunewright From Your Music Keyboard',
    'Advancing_to_Next_or_Previo': 'Advancing to Next or Previous Object',
    'Practicing_a_Part_While_Sin': 'Practicing a Part While Singing',
    'Procedures_for_Common_MIDI_': 'Procedures for Common MIDI Setups',
    'Editing_the_Song_Title_and_': 'Editing the Song Title and Credits',
    'For_Studying_and_Enjoying_M': 'For Studying and Enjoying Music',
    'Splitting_Track_into_Melody': 'Splitting a Track into Melody and Accompaniment',
    'Splitting_Drum_Track_into_I': 'Splitting a Drum Track into Instruments',
    'Editing_the_Tempo_Graphical': 'Editing the Tempo Graphically',
    'Copying_the_Format_of_a_Par': 'Copying the Format of a Part',
    'Applying_a_Constant_Tempo_t': 'Applying a Constant Tempo to the Song',
    'How_to_Handle_Devices_Conne': 'How to Handle Devices Connected in a Chain',
    'Anticipating_the_Delay_on_S': 'Anticipating the Delay on Software Synthesizers',
    'Installing_a_Software_Synth': 'Installing a Software Synthesizer',
    'Editing_Instrument_(Track)_': 'Editing Instrument (Track) Properties',
    'Controlling_Overall_Volume_': 'Controlling Overall Volume',
    'Splitting_Track_into_Right-': 'Splitting a Track into Right- and Left-Hand Parts',
    'What_To_Do_If_You_Do_Not_He': 'What To Do If You Do Not Hear Music',
    'Re-Transcribing_a_MIDI_File': 'Re-Transcribing a MIDI File',
    'Recovering_Interrupted_Song': 'Recovering an Interrupted Song',
    'For_Customizing_Music_to_Yo': 'For Customizing Music to Your Needs',
    'Viewing_Multiple_Song_Files': 'Viewing Multiple Song Files',
    'Creating_and_Editing_Tracks': 'Creating and Editing Tracks',
    'Deleting_Notes_and_Removing': 'Deleting Notes and Removing Rests',
    'Appendix_C__Keyboard_Shortc': 'Appendix C: Keyboard Shortcuts',
    'Menus_in_the_MIDI_Device_Co': 'Menus in the MIDI Device Configuration Window',
    'Dividing_and_Combining_Rest': 'Dividing and Combining Rests',
    'Practicing_a_Part_Using_You': 'Practicing a Part Using Your Keyboard',
    'Scrolling,_Resizing_and_Zoo': 'Scrolling, Resizing and Zooming',
    'Advancing_Selection_to_Next': 'Advancing the Selection to the Next Object',
    'Playing_or_Ignoring_Repeats': 'Playing or Ignoring Repeats and Endings',
    'Starting_and_Stopping_a_Pra': 'Starting and Stopping a Practice Loop',
    'Associating_Tunewright_with': 'Associating Quillora with MIDI and Score Files',
    'What_To_Do_If_Recording_Doe': 'What To Do If Recording Does Not Work',
    'Deciding_Whether_Your_Keybo': 'Deciding Whether Your Keyboard Needs a MIDI Cable',
    'Changing_the_Default_Playba': 'Changing the Default Playback Device',
    'Installing_a_MIDI_Cable_Bet': 'Installing a MIDI Cable Between Keyboard and Computer',
    'Starting_and_Ending_the_Fir': 'Starting and Ending the First Measure',
    'Point-and-Play_Method_for_A': 'Point-and-Play Method for Adding Notes',
    'Setting_Up_Your_Music_Keybo': 'Setting Up Your Music Keyboard',
    'Understanding_the_Details_o': 'Understanding the Details of a Configuration',
    'Specifying_the_Stem_Directi': 'Specifying the Stem Direction',
    'Setting_Up_Transcription_Op': 'Setting Up Transcription Options',
    'Creating_Your_Own_Song_Temp': 'Creating Your Own Song Template',
    'Selecting_the_Note_Duration': 'Selecting the Note Duration',
    'Basic_Method_for_Adding_Not': 'Basic Method for Adding Notes',
    'Recording_from_Keyboard_wit': 'Recording from a Keyboard with the Metronome',
    'Common_MIDI_Device_Configur': 'Common MIDI Device Configurations',
    'Procedures_for_Advanced_MID': 'Procedures for Advanced MIDI Setups',
    'Attaching_and_Detaching_Dev': 'Attaching and Detaching Devices',
    'Shifting_Notes_Between_Stav': 'Shifting Notes Between Staves',
    'Editing_Performance_of_Note': 'Editing the Performance of Notes',
    'Displaying_As-Performed_Att': 'Displaying As-Performed Attacks',
    'Editing_As-Performed_Attack': 'Editing As-Performed Attacks and Releases',
    'Editing_the_Loudness_of_Not': 'Editing the Loudness of Notes',
    'Editing_the_Pitch_Bend_of_N': 'Editing the Pitch Bend of Notes',
    'Assigning_Font_Attributes_t': 'Assigning Font Attributes to Text',
    'Showing_and_Hiding_Short_an': 'Showing and Hiding Short and Long Names',
    'Showing_and_Hiding_Types_of': 'Showing and Hiding Types of Objects',
    'Changing_the_Instrument_Sou': 'Changing the Instrument Sound',
    'Rearranging_the_Order_of_Tr': 'Rearranging the Order of Tracks',
    'Transposing_to_Instrument_K': 'Transposing to an Instrument Key',
    'Inserting_and_Adding_Measur': 'Inserting and Adding Measures',
    'Using_Multiple_Measure_Rest': 'Using Multiple Measure Rests',
    'Per-Track_Channel_Volume_Le': 'Per-Track Channel Volume Levels',
    'Configuring_a_New_External_': 'Configuring a New External Device',
    'Finding_Quillora_Tunewright': 'Finding Quillora Tunewright on Your Computer',
    'Installing_Quillora_Tunewri': 'Installing Quillora Tunewright',
    'Tutorial__Open_File_from_th': 'Tutorial: Open a File from the Internet',
    'Printing_this_Help_Document': 'Printing this Help Document',
    'Performance_Editing_Buttons': 'Performance Editing Buttons',
    'Opening,_Printing,_Playing,': 'Opening, Printing, Playing, and Saving Songs',
    'Locking_and_Unlocking_the_P': 'Locking and Unlocking the Palette',
    'Selecting_One_or_More_Objec': 'Selecting One or More Objects',
    'Adding_and_Editing_Objects_': 'Adding and Editing Objects',
    'Clearing_a_Region_of_the_Sc': 'Clearing a Region of the Score',
    'Tutorial__Add_Notes_to_New_': 'Tutorial: Add Notes to a New Song',
    'Determining_the_Pitch_of_a_': 'Determining the Pitch of a Note',
    'Displaying_Piano_Roll_Notat': 'Displaying Piano Roll Notation',
    'Viewing_Grace_Notes_as_Writ': 'Viewing Grace Notes as Written',
    'Understanding_Tracks,_Stave': 'Understanding Tracks, Staves and Parts',
    'Deleting_Rests_to_Extend_Du': 'Deleting Rests to Extend Durations',
    'General_Method_for_Adding,_': 'General Method for Adding, Editing and Deleting',
    'Recording_Into_a_Selected_R': 'Recording Into a Selected Region',
    'Repeat_Instructions_for_Per': 'Repeat Instructions for Performance',
    'Editing_the_Slash_on_Grace_': 'Editing the Slash on Grace Notes',
    'Saving_and_Applying_Note_Du': 'Saving and Applying Note Durations',
    'Understanding_the_Piano_Rol': 'Understanding the Piano Roll',
    'Reverting_Grace_Notes_to_Wr': 'Reverting Grace Notes to Written Form',
    'Understanding_the_Two_Types': 'Understanding the Two Types of Notation',
    'Adding_Notes_Using_the_Sequ': 'Adding Notes Using the Sequential Mode',
    'Viewing_and_Editing_Timing_': 'Viewing and Editing Timing',
    'Converting_Written-Out_Perf': 'Converting Written-Out Performance to Ornaments',
    'Setting_the_Instrument_Soun': 'Setting the Instrument Sound',
    'Reverting_Ornaments_to_Writ': 'Reverting Ornaments to Written Form',
    'Determining_the_Loudness_of': 'Determining the Loudness of a Note',
    'Converting_Short_Notes_to_G': 'Converting Short Notes to Grace Notes',
    'Combining_Grace_Notes_and_S': 'Combining Grace Notes and Slurs',
    'Extracting_Tracks_for_a_New': 'Extracting Tracks for a New Song',
    'Displaying_Easy_Note_Letter': 'Displaying Easy Note Letters',
    'General_Procedures_for_Edit': 'General Procedures for Editing Text',
    'Showing_and_Hiding_Type_of_': 'Showing and Hiding Type of Text',
    'Adding_International_Charac': 'Adding International Characters',
    'General_Procedures_for_Edi-1': 'General Procedures for Editing Lyrics',
    'Lyric_Dash_and_Melisma_Char': 'Lyric Dash and Melisma Characters',
    'Advancing_to_Next_or_Previ-2': 'Advancing to Next or Previous Lyric',
    'Editing_Lyrics_Using_an_Ext': 'Editing Lyrics Using an External Editor',
    'Viewing_and_Editing_Karaoke': 'Viewing and Editing Karaoke Lyrics',
    'Mixing_Music_Symbols_and_No': 'Mixing Music Symbols and Normal Text',
    'Vertically_Aligning_Free_Te': 'Vertically Aligning Free Text',
    'Determining_What_Pages_the_': 'Determining What Pages the Text Appears On',
    'Standard_Page_Text_Such_as_': 'Standard Page Text Such as Title and Composer',
    'Advancing_to_Next_or_Previ-1': 'Advancing to Next or Previous Text',
    'Using_Rehearsal_Marks_as_Ed': 'Using Rehearsal Marks as Editing Bookmarks',
    'Using_Rehearsal_Marks_for_M': 'Using Rehearsal Marks for Measure Numbers',
    'Recovering_an_Interrupted_R': 'Recovering an Interrupted Recording',
    'Cleaning_up_the_Performanc-1': 'Cleaning up the Performance',
    'Quantizing_the_Performance_': 'Quantizing the Performance',
    'Editing_Graphs_of_Musical_P': 'Editing Graphs of Musical Performance',
    'Filtering_Notes_Based_on_No': 'Filtering Notes Based on Note Properties',
    'Generic_MIDI_Controller_Dat': 'Generic MIDI Controller Data',
    'Converting_Pedal_Marks_to_P': 'Converting Pedal Marks to Pedal Performance',
    'Converting_Pedal_Performanc': 'Converting Pedal Performance to Pedal Marks',
    'Changing_Which_Tracks_Are_D': 'Changing Which Tracks Are Displayed',
    'Moving_a_Measure_to_the_Pre': 'Moving a Measure to the Previous System',
    'Changing_Font_Size_in_Layou': 'Changing Font Size in Layout',
    'Moving_Barlines_Within_a_Sy': 'Moving Barlines Within a System',
    'Changing_Vertical_Spaicing_': 'Changing Vertical Spacing Between Staves',
    'Changing_Horizontal_Spacing': 'Changing Horizontal Spacing',
    'Adding_Page_Title,_Headers_': 'Adding Page Title, Headers and Footers',
    'Restoring_Default_Paginatio': 'Restoring Default Pagination',
    'Moving_a_System_to_the_Prev': 'Moving a System to the Previous Page',
    'Forcing_a_Page_Break_or_Sys': 'Forcing a Page Break or System Break',
    'Formatting_a_Part_Using_a_T': 'Formatting a Part Using a Template',
    'Shifting_Chord_Names_to_the': 'Shifting Chord Names to the Beat',
    'Tutorial__Save_Your_Work_in': 'Tutorial: Save Your Work in a Score File',
    'Viewing_and_Editing_the_Tim': 'Viewing and Editing the Timing',
    'Tutorial__Create_a_New_Song': 'Tutorial: Create a New Song',
    'Tutorial__Using_the_Menu_an': 'Tutorial: Using the Menu and Keyboard',
    'Tutorial__Transcribe_and_Ed': 'Tutorial: Transcribe and Edit',
    'Tutorial__View_and_Quantize': 'Tutorial: View and Quantize',
    'Tutorial__Correct_the_Notes': 'Tutorial: Correct the Notes',
    'Alternative_Methods_for_Sel': 'Alternative Methods for Selecting',
    'For_Preparing_Lessons_for_M': 'For Preparing Lessons for Music Students',
    'For_Arranging_Music_for_You': 'For Arranging Music for Your Group',
    'Preparing_a_Piano_Reduction': 'Preparing a Piano Reduction',
    'Editing_the_Rhythms_of_Note': 'Editing the Rhythms of Notes'
}

# The pages written by hand (kept as they are; every other page is rewritten).
def is_hand_written(path):
    if not os.path.exists(path):
        return False
    with open(path, encoding='utf-8') as f:
        return MARK not in f.read()


def title_of(stem):
    base = re.sub(r'-\d+$', '', stem)
    if base in TITLES:
        title = TITLES[base]
    else:
        title = base.replace('__', ': ').replace('_', ' ')
        title = {'What is MIDI ': 'What is MIDI?', 'Show Hide Palette Button':
                 'Show/Hide Palette Button', '8va Octaves': '8va Octaves'}.get(title, title)
    title = title.replace('Quillora Tunewright', 'Quillora').replace('Tunewright', 'Quillora')
    return title.strip()


def read_page_table():
    text = open(os.path.join(ROOT, 'app/shell/help/HelpTableData.cpp'), encoding='utf-8').read()
    start = text.index('kPageTable')
    return re.findall(r'\{(\d+), "([^"]+)"\}', text[start:text.index('};', start)])


def dialog_title(title):
    """A dialog's title as the program shows it (the table's comment, the edition's name
    given as the program's)."""
    return title.strip('"').replace('Tunewright', 'Quillora')


def read_dialog_titles():
    """The page of each dialog that has one: page file name -> [(template id, title)]."""
    text = open(os.path.join(ROOT, 'app/shell/help/HelpTableData.cpp'), encoding='utf-8').read()
    start = text.index('kDialogTable')
    dialogs = re.findall(r'\{(\d+), (\d+)\}, // "([^"]+)"', text[start:text.index('};', start)])
    pages = dict(read_page_table())
    titles = {}
    for nid, context, title in dialogs:
        page = pages.get(context)
        if context != '0' and page is not None:
            titles.setdefault(page, []).append((nid, dialog_title(title)))
    return titles


# What each dialog is for and what its controls do, by the dialog's template id (the dialog
# table's first number). Every dialog that F1 leads to a page has its text here.
DIALOG_TEXT = {
    '130': 'Zooms the score window. <b>Zoom Percentage</b> takes the zoom in percent; '
           '<b>Save As Default</b> keeps the value for windows opened later. <b>OK</b> zooms '
           'the window, <b>Cancel</b> leaves it as it was.',
    '136': 'Sets the tempo of a stretch of the song. <b>From Location</b> and <b>To Location</b> '
           'give the stretch; <b>Initial Tempo</b> is the tempo in beats per minute at its '
           'start. Choose <b>Ending tempo is same as initial tempo</b> for one steady tempo, or '
           '<b>Ending tempo is different than initial tempo</b> and type the <b>Ending Tempo</b> '
           'for a gradual change across the stretch. <b>Audition Tempo</b> plays the music at '
           'the tempo typed. <b>OK</b> changes the tempo in one step that Undo takes back.',
    '147': 'Edits an ending bracket over measures (first and second time bars). <b>Ending '
           'Number(s)</b> are the passes it is played on, such as 1 or 1,2; <b>Ending Length</b> '
           'is how many measures the bracket spans. Under <b>Termination of Ending Line</b> '
           'choose an <b>Open Ending</b> (no hook at the end) or a <b>Closed Ending</b>; '
           '<b>Ending at Measure</b> shows where the bracket stops.',
    '155': 'Changes the key signature. Pick the key in the <b>Major Key</b> or <b>Minor Key</b> '
           'list (the picture shows its sharps or flats). <b>Apply key signature to all '
           'staves</b> or <b>Apply key signature to selected staff</b> chooses the staves; '
           '<b>Apply to measures</b> ... <b>to</b> chooses the measures. <b>Use natural '
           'accidentals to cancel previous</b> shows naturals where the old key\'s accidentals '
           'are dropped. For a transposing instrument the note under the list says that the '
           'key is transposed for it. Notes keep their pitches; only their spelling follows '
           'the key.',
    '162': 'Changes the meter (time signature). Set the numerator and the beat value with the '
           'arrows; <b>Apply to measures</b> ... <b>to</b> gives the measures. <b>Automatically '
           'show or hide</b>, <b>Show</b> and <b>Hide</b> choose whether the meter sign is drawn. '
           '<b>This is an upbeat measure</b> makes the first measure a pickup measure shorter '
           'than the meter.',
    '172': 'Sets the count-in heard before playback or recording starts. <b>Count</b> gives how '
           'many <b>full measures before the starting measure</b> are counted. <b>Play the '
           'pickup beats even if the metronome is silent thereafter</b>, <b>Play pickup only '
           'for recording, not playback</b> and <b>Play pickup for playback, as well as '
           'recording</b> say when the count is heard. <b>Save As Default</b> keeps these '
           'choices for new songs; <b>Restore Default</b> puts the kept ones back in the dialog.',
    '192': 'The properties of one MIDI device of the configuration. <b>Device Name</b> names it; '
           'choose an <b>External MIDI Device</b> or an <b>Internal Software Synth</b>. Under '
           '<b>Playback Properties</b>: <b>Is MIDI Output Device</b>, <b>Is Default Output '
           'Device</b>, the <b>Bank Select Method</b>, <b>Anticipate Playback Delay</b> in '
           'milliseconds and the <b>Drum Channel Number(s)</b>. Under <b>Recording '
           'Properties</b>: <b>Is MIDI Input Device</b> and <b>Echo MIDI Input to Output</b>. '
           'The <b>Banks</b> list has <b>Add Bank</b>, <b>Edit Bank</b> and <b>Delete Bank</b>; '
           '<b>Edit Patch Names</b> and <b>Edit Drum Notes</b> open their own dialogs, and '
           '<b>Set General MIDI</b> gives the device the General MIDI bank.',
    '194': 'The properties of one bank of a device: the <b>Device Name</b> it belongs to, the '
           '<b>Bank Name</b>, the bank\'s select numbers, and <b>Is default bank for this '
           'device</b>. <b>General MIDI</b> fills in the General MIDI bank.',
    '196': 'The properties of one MIDI port. <b>As detected by Windows</b> shows the port\'s '
           'name as the system gives it (or <b>Not Detected</b>). <b>Internal or External</b> '
           'says whether the port is a software synthesizer or a socket to an outside device. '
           '<b>Open for MIDI input (recording)</b> and <b>Open for MIDI output (playback)</b> '
           'choose what Quillora opens the port for.',
    '198': 'The names of the patches (sounds) of one bank: choose the <b>Device</b> and the '
           '<b>Bank</b>, then type a name beside each program number. <b>Set General MIDI</b> '
           'fills in the General MIDI names; <b>Copy From Other Bank</b> takes the names of '
           'another bank.',
    '199': 'The settings of one staff. <b>Staff name</b> and <b>Abbreviation</b> are shown at the '
           'start of its systems; <b>Comment about this staff</b> is for yourself. The sound: '
           'the <b>MIDI Device</b>, <b>Channel</b> (Auto lets Quillora choose), <b>Bank</b> and '
           '<b>Instrument</b>, the <b>Volume</b> (0 - 127) and the <b>Pan</b>. Check <b>Drum '
           'Instrument</b> for a percussion staff; <b>Drum Instrument Properties</b> then offer '
           'a 5-line staff with several drum pitches, a 1-line staff with several pseudo '
           'pitches, or a 1-line staff with one drum instrument, and the <b>Notehead '
           'Style</b>. The staff\'s clef follows its notes\' range. <b>OK</b> makes every '
           'change in one step that Undo takes back.',
    '203': 'Moves device descriptions between your MIDI configuration and a description file. '
           'On the left, <b>Your current MIDI device configuration</b> lists ports, devices and '
           'banks; on the right, <b>Devices in the device description file</b> lists the '
           'file\'s manufacturers, devices and banks. <b>Import</b> and <b>Export</b> copy the '
           'selected device or bank across; <b>Remove</b> takes one out of the list; the patch '
           'names of the selected bank are shown for review. <b>Save As...</b> writes the '
           'description file; <b>Close</b> ends the dialog.',
    '211': 'The fonts of the score\'s kinds of text and symbols. Choose a kind in the <b>Text '
           'or Symbol Type</b> list, then its font, point size, <b>Bold</b> and <b>Italic</b>, '
           'or <b>Use default font type</b> and <b>Use default point size</b>. <b>Scale '
           'non-default font sizes proportionally</b> keeps the other sizes in proportion. '
           '<b>Apply to Selected Parts</b> chooses the parts (<b>Select All Parts</b>, or the '
           '<b>Currently Selected Part</b>). <b>Save As Default</b> and <b>Restore Default</b> '
           'keep and bring back the choices for new songs.',
    '240': 'How measures are numbered: above the <b>first meaure of every system</b>, '
           '<b>every measure</b>, <b>every 5 measures</b>, <b>every 10 measures</b>, or <b>no '
           'measure numbering</b>. <b>First measure number</b> is the number of the song\'s '
           'first measure (0 for a song that starts with a pickup).',
    '288': 'Chooses the MIDI devices Quillora plays and records with, in one place. <b>Select '
           'MIDI Playback Device</b> picks the device for playback and <b>Test Playback</b> '
           'plays a few notes on it; <b>Rename Device</b> gives it a name of your own and '
           '<b>Import Sound Names</b> reads its sounds from a description file. <b>Detect MIDI '
           'Recording Device</b> waits for you to play your instrument and takes the port the '
           'notes come from. Without a sound device Quillora says that playback is silent.',
    '290': 'The metronome. Under <b>Metronome Sound Source</b> choose <b>Use computer beep '
           'sound</b> or <b>Use MIDI device</b> with its <b>MIDI Device</b> and <b>MIDI '
           'Channel</b> (channel 10 gives percussion sounds on sound cards). <b>Length of '
           'Metronome Sound</b> is in ticks; for the <b>Down Beat</b>, <b>Primary Beat</b> and '
           '<b>Secondary Beat</b> set the percussion sound (its pitch number) and the '
           '<b>Loudness</b>. <b>Metronome is on during playback</b> and <b>Metronome is on '
           'during recording</b> set whether it starts switched on. <b>Audition</b> plays the '
           'beats.',
    '375': 'Names a folder of the bookmark list: its <b>Folder name</b> and the <b>Parent '
           'folder</b> it goes in.',
    '376': 'Saves or edits a bookmark of a web page: its <b>Title</b>, its <b>Address</b> and '
           'the <b>Folder</b> it is kept in.',
    '378': 'A zip file held several MIDI files; they were unzipped into the folder shown. '
           'Select the one to open now; the others can be opened later from the same folder.',
    '420': 'Names the chords of a stretch of the song from its notes. <b>From measure</b> and '
           '<b>To measure</b> give the measures; <b>Align chord names on (ticks)</b> is the '
           'grid the names stand on (480 ticks is a quarter note). <b>Text shown for '
           'undetermined chord names</b> is written where no chord can be named. <b>Select '
           'staves which contain chord harmonies</b>: <b>All Staves (except drums)</b> or the '
           '<b>Currently Viewed Staves</b>. <b>OK</b> writes the names in one step that Undo '
           'takes back.',
    '426': 'Types or changes one chord name, such as G7 or Bbm7/F, in <b>Enter chord name '
           'text</b>. A text that is a chord name is moved with the music when it is '
           'transposed.',
    '429': 'A sing-along part (melody with lyrics and chord names) is prepared by the part '
           'wizard: choose <b>Sing-Along</b> on its first page and follow its steps.',
    '467': 'Connects an external device to a port: choose the <b>MIDI In and/or Out Port</b> '
           'and the <b>External Device</b>, then <b>Connect</b>.',
    '470': 'Sets up a practice loop. <b>From</b> and <b>To</b> give the stretch by <b>Measure '
           'Number</b> or <b>Rehearsal Mark</b>, or <b>To End of Song</b>. The <b>Initial '
           'pause</b> and the <b>Pause between loops</b> are in seconds; <b>Start First Loop '
           'at</b> and <b>End Last Loop at</b> are percentages of the tempo, so that each loop '
           'can play faster; <b>Number of Repeats Per Each Practice</b> and <b>Count lead-in '
           'measures</b> complete the loop. <b>Save and Exit</b> keeps the settings, <b>Save '
           'and Begin Practice</b> also starts; Alt + Space starts the last practice again.',
    '472': 'Shows only some measures of the song. Type the <b>First measure</b> and the '
           '<b>Last measure</b> to show (the song\'s first and last measure numbers are shown '
           'beside them); <b>View All Measures</b> shows the whole song again.',
    '473': 'The default size of the score\'s music symbols and texts, and the spacing. The '
           'default font size applies to every kind of object whose size is not set in Font '
           'Setup; <b>Scale non-default font sizes proportionally</b> changes those with it. '
           'The staff and system spacing are in units (4 and 6 are the original defaults). '
           '<b>Font Setup...</b> opens the Fonts dialog. <b>Save As Default</b> and <b>Restore '
           'Default</b> keep and bring back the values for new songs.',
    '474': 'A fake book lead sheet is prepared by the part wizard: choose <b>Fake Book Lead '
           'Sheet</b> on its first page and follow its steps.',
    '482': 'Transcribes staves again from their notes as played. <b>Select Staves to '
           'Re-Transcribe</b> (<b>Select All Staves</b>, <b>Unselect All Staves</b>), and the '
           'measures <b>from</b> ... <b>to</b>; the options are those of Transcription Options. '
           'The re-transcription removes your other changes to those staves, except notes and '
           'lyrics. <b>Set As Default</b> keeps the options for files opened later.',
    '494': 'Chooses the file types that your desktop opens with Quillora: <b>Associate Quillora '
           'with MIDI (.mid) Files</b>, <b>Karaoke (.kar) Files</b> and <b>Quillora (.vqs) '
           'Files</b>.',
    '1547': 'The paper and margins of the printed score. Under <b>Paper</b> choose the '
            '<b>Size</b>, under <b>Orientation</b> <b>Portrait</b> or <b>Landscape</b>. '
            '<b>Margins</b>: <b>Left</b>, <b>Right</b>, <b>Bottom</b>, <b>First Page Top</b> and '
            '<b>Other Pages Top</b>, a <b>Gutter</b> for binding and <b>Odd-numbered pages on '
            'left</b>; <b>First page number</b>; <b>Units</b> in <b>Inches</b> or '
            '<b>Millimeters</b>. <b>Apply to all part arrangements</b> or <b>Apply only to this '
            'part arrangement</b>. Page view and print show the page as set here.',
    '1548': 'Changes a clef: the picture shows the clef, the arrows step through treble, bass, '
            'alto, tenor and the other clefs. Notes keep their pitches and move on the staff.',
    '1552': 'Where a dynamic mark stands: under <b>Vertical Position</b> choose <b>Above '
            'Chord</b>, <b>Below Chord</b>, <b>Above Staff</b>, <b>Below Staff</b> or <b>Between '
            'Staves</b>.',
    '1553': 'Hides staves on systems where they have no notes. <b>Hide empty staves for staves '
            'selected below</b>: check the staves in the list (<b>Select All Staves</b>, '
            '<b>Unselect All Staves</b>). <b>Do not hide empty staves when staff controls (play, '
            'solo, etc.) are shown</b> keeps them while the controls are on.',
    '1604': 'Adds measures: <b>Add measure at end of score</b>, or <b>Insert measure at measure '
            'number</b> before the measure typed; <b>Number of measures</b> says how many.',
    '1605': 'Deletes the measures <b>Delete measures</b> ... <b>to</b>, with their notes and '
            'marks, on every staff.',
    '1612': 'Which instrument names stand before the systems: for <b>Window View: First System '
            'of Window</b>, <b>Window View: Subsequent Systems</b>, <b>Printed Page and Page '
            'View: First System of Score</b> and <b>Printed Page and Page View: Subsequent '
            'Systems</b> choose <b>Long</b>, <b>Short</b> or <b>None</b>. <b>Hide Instrument '
            'Names</b> hides them all.',
    '1731': 'How chord types are written: for each type (<b>Diminished</b>, <b>Diminished '
            '7th</b>, <b>Half Diminished</b>, <b>Augmented</b>, <b>Major 7th</b> and the others) '
            'choose one of the spellings shown, such as Cdim or C with the circle sign. '
            '<b>Save As Default</b> and <b>Restore Default</b> keep and bring back the choices '
            'for new songs.',
    '1737': 'What playback highlights: <b>Highlight notes</b> colours the notes as they sound, '
            '<b>Vertical beat cursor</b> shows a line on the beat, <b>Highlight lyrics</b> '
            'colours the syllables, <b>Lyric anticipation (ticks)</b> highlights each syllable '
            'that much before its note.',
    '1746': 'Edits a chord style, the set of chord types that chord-name transcription may '
            'name. <b>Chord style</b> chooses the style (<b>Normal</b> is the built-in one); '
            'the <b>Chord Types</b> grid lists the types with their use; <b>Add</b> and '
            '<b>Remove</b> make and delete styles of your own, <b>Save</b> keeps the changes.',
    '1748': 'The sound you hear when you play along on your MIDI keyboard (not when you record: '
            'then the staff\'s sound is used). Choose the <b>Device</b>, <b>Channel</b> and '
            '<b>Bank</b> and the instrument, or <b>Pitch determines drum sound</b>. <b>Save As '
            'Default</b> and <b>Restore Default</b> keep and bring back the choice.',
    '1779': 'Sets the volume of a stretch of the song on the selected staves: <b>Initial '
            'volume</b> (1 to 127), and either <b>Ending volume is same as initial volume</b> '
            'or <b>Ending volume is different than initial volume</b> with the <b>Ending '
            'volume</b> for a gradual change.',
    '1784': 'Removes notes that can hardly be heard: <b>Remove notes shorter than</b> the ticks '
            'typed (120 ticks is a 16th note) and <b>Remove notes with loudness less than</b> '
            'the value typed (1 to 127). <b>OK</b> removes them in one step that Undo takes '
            'back.',
    '1791': 'How much shorter (or longer) each written note value is played, in ticks (a quarter '
            'note is 480 ticks); negative values shorten the as-performed notes. <b>Clear</b> '
            'sets every adjustment to 0, <b>Import...</b> takes the adjustments of another song, '
            '<b>Save As Default</b> and <b>Restore Default</b> keep and bring back the table.',
    '1793': 'The range of the tempo graph: the <b>Minimum tempo</b> and <b>Maximum tempo</b> it '
            'shows. <b>Save for Current Song</b> keeps them with this song, <b>Save As '
            'Default</b> for new songs.',
    '1794': 'Sets the pan (left to right position) of a stretch on the selected staves: the '
            '<b>Initial pan</b> between <b>Left</b> and <b>Right</b>, and either <b>Ending pan is '
            'same as initial pan</b> or <b>Ending pan is different than initial pan</b> with '
            'the <b>Ending pan</b>.',
    '1796': 'The font of the selected text: its font type and point size, <b>Bold</b> and '
            '<b>Italic</b>, or <b>Use default font type</b> and <b>Use default point size</b> '
            'to follow the font set for its kind of text.',
    '1803': 'How MIDI files are transcribed into notation when they are opened: the <b>Rhythm '
            'style</b>, <b>Voices</b> (<b>Single Voice Only</b> or <b>Split (Upper and Lower) '
            'Voices</b>), <b>Remove Overlaps of Notes</b>, <b>Remove Rests Smaller Than</b> a '
            'quarter, 8th or 16th rest (or <b>Do Not Remove Rests</b>), and which '
            '<b>Ornaments</b> are found: <b>Grace notes</b>, <b>Trills</b>, <b>Tremelos</b>. To '
            'apply them to a song already open, use Re-Transcribe in the Staff menu.',
    '1808': 'Lets your music keyboard run commands. Check <b>Enable pitch-to-command '
            'feature</b>, then play the key that is to be the <b>Trigger Key (Pitch)</b>; while '
            'you hold it down, certain other keys run commands such as start or stop playback. '
            'The trigger key then makes no sound and is not recorded.',
    '1819': 'Sets a controller\'s value over a stretch on the selected staves: the <b>Initial '
            'value</b>, and either <b>Ending value is same as initial value</b> or <b>Ending '
            'value is different than initial value</b> with the <b>Ending value</b>.',
    '1820': 'Inserts a change of sound in a staff: choose the <b>Instrument Sound</b>; the '
            '<b>Display text in score (optional)</b> is written at the change.',
    '1821': 'The drum notes of a patch of a device: choose the <b>Device</b>, <b>Bank</b> and '
            '<b>Patch</b> (the patch needs a name first). The list holds the drum notes with '
            'their pitches; <b>Add Drum Note</b>, <b>Remove Drum Note</b>, <b>Move Up</b>, '
            '<b>Move Down</b> and <b>Copy From Other Patch</b> edit it; <b>Show Playback '
            'Pitches</b> and <b>Show Recoding Pitches</b> switch the pitches shown.',
    '2008': 'Puts the page layout back to the default: <b>Set current page layout to '
            'default</b> for the page shown, or <b>Set layout of all pages (entire score part) '
            'to default</b>.',
    '2009': 'Selects a region of the score: the first and last staff (or <b>Select All '
            'Staves</b>) and the <b>from</b> and <b>to</b> locations (measure, beat and tick). '
            'The from location must be before the to location.',
    '2010': 'Prints the score: choose the printer (or a PDF file), the pages, the copies, and '
            '<b>Print odd or even numbered pages</b> (<b>All</b>, <b>Odd-numbered pages '
            'only</b>, <b>Even-numbers pages only</b>). The pages print as page view shows '
            'them, without editing marks.',
    '2011': 'Hides kinds of objects in the score: <b>Hide lyrics</b>, <b>Hide chord names</b>, '
            '<b>Hide rehearsal marks</b>, <b>Hide instrument sound change symbols</b>. <b>Apply '
            'to all part arrangements</b> or <b>Apply only to this part arrangement</b>. '
            'Check <b>Transcribe chord names</b> to name the chords from the notes.',
    '2012': 'Chooses a music symbol: pick the <b>Symbol Category</b>, then click the symbol in '
            'the grid.',
    '2013': 'Types a text that mixes words and music symbols. <b>Enter free text</b> holds the '
            'text; click a symbol of the chosen <b>Symbol Category</b> in the list to add it. '
            '<b>Displayed as</b> shows the text as the score will.',
    '2016': 'Selects only some notes of the region: <b>All notes in specified range of staves '
            'and locations</b>, <b>Top melody notes</b>, <b>Non-melody accompaniment notes</b>, '
            '<b>Upper voice notes</b>, <b>Lower voice notes</b>, or the notes with an accent '
            'mark (<b>Stacatto</b>, <b>Tenuto</b>, <b>Light accent</b>, <b>Medium accent</b>, '
            '<b>Strong accent</b>).',
    '2023': 'Deletes a part (a named arrangement of staves): choose it in <b>Selected part to '
            'delete</b>. The staves and their music stay in the song.',
    '2024': 'Edit &gt; Song title and authors opens it. Its boxes hold the song\'s <b>Song '
            'Title</b>, <b>Composer</b>, <b>Arranger</b>, <b>Lyricist</b>, <b>Copyist</b>, '
            '<b>Copyright</b> and <b>Other information</b>. The score\'s title page text shows '
            'the title above the first system, in window view and in page view; a song opened '
            'from a MIDI file starts with the file\'s name as its title and the file\'s '
            'copyright, and the names of its tracks without notes (the sequence name) among '
            'the other information. Texts of authors typed into page texts of their own are '
            'not changed by the dialog.',
    '2026': 'The first page of the transposition wizard: <b>Transpose Actual Pitches</b> moves '
            'the notes\' sounding pitches up or down; <b>Transpose Instrument Key</b> writes '
            'staves for transposing instruments (a B-flat clarinet, say) without changing what '
            'is heard. <b>Next</b> goes on to the second page.',
    '2027': 'Moves the notes of the measures <b>From measure</b> ... <b>To measure</b> up or '
            'down. Type the half steps in <b>Transpose pitches</b> and choose <b>Up</b> or '
            '<b>Down</b>, or pick the new key in the <b>Major Key</b> or <b>Minor Key</b> list and '
            'the half steps follow. The key signatures, the chord names (G7 becomes A7 a whole '
            'step up) and the slurs over the notes move with them; a MIDI file saved afterwards '
            'carries the new key. <b>Finish</b> transposes; Undo takes it back.',
    '2028': 'Writes staves for transposing instruments. The grid lists the staves with the '
            'note a written C sounds as, above or below, and the octaves; <b>Look Up All '
            'Instrument Transpositions</b> guesses them from the staves\' names. <b>Show concert '
            'pitches</b> or <b>Show transposed pitches</b> chooses what the score shows. '
            '<b>Finish</b> makes the change in one step that Undo takes back.',
    '2030': 'The order in which measures are played. The list holds instructions (play from '
            'measure to measure, then go on or jump); <b>Insert New Repeat Instruction</b> and '
            '<b>Delete Repeat Instruction</b> edit it, <b>Use Default Repeat Instructions</b> '
            'goes back to those that the repeat marks and endings give, shown below; <b>Edit '
            'Repeat Instructions</b> lets you change them.',
    '2035': 'How often Quillora backs up the songs you change: <b>Enable auto-save (backup) of '
            'song data</b>, and <b>Automatically back up file every</b> so many minutes.',
    '2042': 'Merges staves into one: <b>Select two or more staves</b> in the list and type the '
            'new staff\'s <b>Long name</b> and <b>Abbreviation</b>. <b>Transcription Options</b> '
            'sets how the merged notes are transcribed. <b>OK</b> merges them in one step that '
            'Undo takes back.',
    '2043': 'Types a text that mixes words and music symbols; see Enter Mix of Ordinary Text '
            'and Symbols above.',
    '2044': 'Hides the lyrics of the staves checked in the list; unchecked staves show theirs.',
    '2049': 'An easy-notes part (note names in the note heads) is prepared by the part wizard: '
            'choose <b>Easy-Notes</b> on its first page and follow its steps.',
    '2051': 'Sets the clef of the selected region\'s staves: choose the <b>Clef</b>. Notes keep '
            'their pitches.',
    '2054': 'The part wizard\'s first page: choose the kind of part to prepare, <b>Sing-Along</b>, '
            '<b>Easy-Notes</b>, <b>Fake Book Lead Sheet</b> or <b>Custom</b>. <b>Next</b> goes '
            'through the steps; <b>Finish</b> prepares the part in one step that Undo takes '
            'back.',
    '2055': 'The part wizard\'s melody page: <b>Display only melody notes</b> (the accompaniment '
            'goes to a hidden second staff), <b>Display melody notes in one staff, and '
            'accompaniment notes in a second staff</b>, or <b>Display the melody staff as it '
            'is</b>.',
    '2056': 'The part wizard\'s lyrics page: <b>Include lyrics in the newly prepared part</b>. A '
            'song without lyrics says so; then <b>Next</b> skips the step.',
    '2057': 'The part wizard\'s chord names page: <b>Transcribe chord names now</b> (from <b>All '
            'Staves (except drums)</b> or the <b>Currently Viewed Staves</b>, on the '
            '<b>Alignment (ticks)</b> grid, with <b>Review or Edit Chord Style</b>), or skip the '
            'step because they are transcribed already, or to show no chord names.',
    '2058': 'The part wizard\'s font page: the sizes of the <b>Notes</b>, <b>Lyrics</b> and '
            '<b>Chord names</b> in the new part.',
    '2129': 'Turns the page ahead of the music during playback: <b>Page Turn Anticipation</b> in '
            'ticks before the page\'s end. <b>Save As Default</b> and <b>Restore Default</b> '
            'keep and bring back the value.',
    '2130': 'Makes one part per staff: check the staves in the list (<b>Select All Staves</b>, '
            '<b>Unselect All Staves</b>). For a part of two or more staves use Select Part in '
            'the Staff menu.',
    '2133': 'Prints several parts at once: check them in the list (<b>Select All Parts</b>, '
            '<b>Unselect All Parts</b>); <b>OK</b> prints them.',
    '2134': 'Gives other parts this part\'s formatting (page setup, fonts, spacing): check them '
            'in the list (<b>Select All Parts</b>, <b>Unselect All Parts</b>).',
    '2135': 'Makes a piano reduction: <b>Select two or more staves</b> to reduce, type the new '
            'staff\'s <b>Long name</b> and <b>Abbreviation</b> (Piano, Pno); <b>Transcription '
            'Options</b> sets how the notes are written. <b>OK</b> makes it in one step that '
            'Undo takes back.',
    '2018': 'The wizard\'s third step: <b>Select instrument from MIDI device</b> adds one staff '
            'and opens its staff setup, where you choose the sound of your MIDI device; '
            '<b>Select instrument or ensemble from list below</b> takes one of the song '
            'templates (Piano gives a braced pair of staves, treble and bass). <b>Set As '
            'Default</b> makes the chosen template the one offered first next time.',
    '2020': 'The first step of the new-song wizard: type the <b>Number of measures</b> of the '
            'new song, from 1 to 500. Measures of another meter can be added later. '
            '<b>Next</b> goes on to the meter, <b>Cancel</b> makes no song.',
    '2021': 'The wizard\'s second step: the meter of the new song. Click one of the meters '
            'shown, or choose <b>Other:</b> and type the beats and pick the beat\'s note value. '
            '<b>Beam Groups</b> says how the short notes of a measure are beamed together, such '
            'as 2 + 2 of an eighth. <b>Back</b> returns to the measures.',
    '2022': 'The wizard\'s last step: choose the key signature from the <b>Major Key</b> or '
            '<b>Minor Key</b> list; the staves show its sharps or flats and a MIDI file saved '
            'from the song carries it. <b>Finish</b> makes the song and opens its window.',
    '2155': 'Makes a part (a named arrangement of staves that the window can show alone) from '
            'the staves you select in the list; <b>Select All Staves</b> selects them all, and '
            '<b>Mute the staves not displayed</b> keeps the other staves silent while the part '
            'plays. <b>OK</b> shows the new part; <b>Select part</b> goes back to all staves or '
            'to another part.',
    '2143': 'Chooses the MIDI port that the device just imported is connected to.',
    '2154': 'Chooses the part (named arrangement of staves) that the window shows: <b>Select '
            'previously named part</b> from the list, or <b>All Staves</b>.',
}


def dialog_paragraphs(dialogs):
    out = []
    for nid, title in dialogs:
        if nid not in DIALOG_TEXT:
            raise SystemExit('no description of dialog %s ("%s"): add it to DIALOG_TEXT'
                             % (nid, title))
        out.append('<h2>%s</h2>' % html.escape(title))
        out.append('<p data-dialog="%s" data-dialog-id="%s">%s</p>'
                   % (html.escape(title), nid, DIALOG_TEXT[nid]))
    if dialogs:
        out.append('<p>F1 in the dialog, or its Help button, shows this page.</p>')
    return out


def read_program_commands(path):
    """The commands as the program answers with a song open (the help test writes them):
    id, page, runs (0 or 1), menu item text (a tab before its shortcut text), keys."""
    offered = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            # The item's text holds its shortcut text after a tab; the keys come last.
            fields = line.rstrip('\n').split('\t')
            nid, page, runs, keys = fields[0], fields[1], fields[2], fields[-1]
            item = '\t'.join(fields[3:-1])
            if runs == '1' and item:
                offered.setdefault(page, []).append((int(nid), item, keys))
    return offered


def describe(nid, item, keys):
    text, _, typed = item.partition('\t')
    parts = [html.escape(p) for p in (typed, keys) if p]
    out = '<li data-command="%d"><b>%s</b>' % (nid, html.escape(text.replace('&', '')))
    if parts:
        out += ' (' + ', '.join(parts) + ')'
    return out + '</li>'


def page_html(title, paragraphs):
    out = ['<!DOCTYPE html>', '<html>', '<head>', '<meta charset="utf-8">', MARK,
           '<title>' + html.escape(title) + '</title>', '</head>', '<body>',
           '<h1>' + html.escape(title) + '</h1>']
    out += paragraphs
    out += ['<hr>', '<p><a href="Introduction.htm">Quillora Help: contents</a> &middot; '
            '<a href="Appendix_C__Keyboard_Shortc.htm">Keyboard shortcuts</a></p>',
            '</body>', '</html>', '']
    return '\n'.join(out)


SHORTCUTS = 'Appendix_C__Keyboard_Shortc.htm'

# What a key does when no menu item names its command.
KEY_TEXTS = {
    '42714': 'Bold, while a text is edited',
    '42715': 'Italic, while a text is edited',
    '42451': 'Font of the selected texts',
    '42718': 'Smaller text, while a text is edited',
    '42719': 'Larger text, while a text is edited',
    '43720': 'The page navigation menu (first, next, previous, last page; go to a page, '
             'measure or rehearsal mark)',
    '32937': 'The note tool',
    '34148': 'The select-object tool',
    '42398': 'Step-time entry',
    '57669': 'Help on the command or button under the pointer',
    '43717': 'Error reports on or off',
    '40016': 'The next song window',
    '35100': 'Undo the last edit',
    '35200': 'Redo the last edit undone',
}


def write_shortcuts(path, commands):
    rows = []
    with open(path, encoding='utf-8') as f:
        for line in f:
            fields = line.rstrip('\n').split('\t')
            if len(fields) >= 3:
                text = fields[2]
                if not text or text.startswith('('):
                    text = KEY_TEXTS.get(fields[0], text)
                rows.append((fields[1], text))
    paragraphs = ['<p>These keys work anywhere in the Quillora window; each runs its command '
                  'when the command is available, as its menu item would.</p>',
                  '<table border="1" cellpadding="4">', '<tr><th>Key</th><th>Command</th></tr>']
    for key, text in rows:
        paragraphs.append('<tr data-key="%s"><td>%s</td><td>%s</td></tr>' % (
            html.escape(key), html.escape(key), html.escape(text)))
    paragraphs.append('</table>')
    if commands:
        paragraphs.append('<p>The help menu\'s items for this page:</p>')
        paragraphs.append('<ul>')
        paragraphs += [describe(*c) for c in commands]
        paragraphs.append('</ul>')
    paragraphs.append('<p>F1 shows the help of the dialog in front, or of the command under '
                      'the pointer. The menus show further keys and typed commands beside '
                      'the items\' names: letters such as <i>qpv</i> typed one after another in '
                      'the score window.</p>')
    with open(os.path.join(HELP, SHORTCUTS), 'w', encoding='utf-8') as f:
        f.write(page_html('Appendix C: Keyboard Shortcuts', paragraphs))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    offered = read_program_commands(sys.argv[1])
    dialogs = read_dialog_titles()
    keys = os.path.join(os.path.dirname(sys.argv[1]), 'help_keys.tsv')
    if os.path.exists(keys):
        write_shortcuts(keys, offered.get(SHORTCUTS, []))
    written = 0
    seen = set()
    for context, page in read_page_table():
        if page in seen:
            continue
        seen.add(page)
        path = os.path.join(HELP, page)
        if page == SHORTCUTS or is_hand_written(path):
            continue
        title = title_of(page[:-4])
        commands = offered.get(page, [])
        paragraphs = dialog_paragraphs(dialogs.get(page, []))
        if commands:
            paragraphs.append('<p>The commands of Quillora for this topic, as the menus '
                              'name them:</p>')
            paragraphs.append('<ul>')
            paragraphs += [describe(*c) for c in commands]
            paragraphs.append('</ul>')
            paragraphs.append('<p>What follows a name in brackets reaches the command '
                              'without the menu: keys, or letters such as <i>qpv</i> typed '
                              'one after another in the score window.</p>')
        elif not paragraphs:
            paragraphs.append('<p>This part of Quillora is not available in this version. '
                              'The <a href="Introduction.htm">contents</a> list what the '
                              'program does today.</p>')
        with open(path, 'w', encoding='utf-8') as f:
            f.write(page_html(title, paragraphs))
        written += 1
    print(f'{written} pages written, {len(seen)} pages in the table')
    return 0


if __name__ == '__main__':
    sys.exit(main())
