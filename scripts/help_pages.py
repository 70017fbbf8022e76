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


def read_dialog_titles():
    """The page of each dialog that has one: page file name -> the dialogs' titles."""
    text = open(os.path.join(ROOT, 'app/shell/help/HelpTableData.cpp'), encoding='utf-8').read()
    start = text.index('kDialogTable')
    dialogs = re.findall(r'\{(\d+), (\d+)\}, // "([^"]+)"', text[start:text.index('};', start)])
    pages = dict(read_page_table())
    titles = {}
    for _, context, title in dialogs:
        page = pages.get(context)
        if context != '0' and page is not None and title not in titles.setdefault(page, []):
            titles[page].append(title)
    return titles


# What some dialogs hold, beyond what every dialog has.
DIALOG_TEXT = {
    'Song Title and Authors':
        'Edit &gt; Song title and authors opens it. Its boxes hold the song\'s title, composer, '
        'arranger, lyricist, copyist, copyright and other information. The score\'s title page '
        'text shows the title above the first system, in window view and in page view; a song '
        'opened from a MIDI file starts with the file\'s name as its title and the file\'s '
        'copyright, and the names of its tracks without notes (the sequence name) among the '
        'other information. Texts of authors typed into page texts of their own are not '
        'changed by the dialog.',
    'Zoom':
        'The zoom in percent, from 13 to 800; the default box keeps the value for new windows.',
}


def dialog_paragraphs(titles):
    out = []
    for title in titles:
        if title in DIALOG_TEXT:
            out.append('<p>' + DIALOG_TEXT[title] + '</p>')
        out.append('<p data-dialog="%s">The <b>%s</b> dialog shows this page when you '
                   'press F1 in it or click its Help button. Its controls show the '
                   'values now in force; <b>OK</b> carries out what the dialog shows, and '
                   '<b>Cancel</b> closes it without changing anything.</p>'
                   % (html.escape(title), html.escape(title)))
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
